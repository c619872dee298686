// A saved file the server sent (`w`) offered as a download from a Blob URL:
// nothing of the session is written on the server's side.
export function offerDownload(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // the download has its bytes once it began; a minute is ample
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
