// The colour maps of a state ("mapTables": base64 of 257 RGB colours, the 256
// of the map then the missing colour) as the 257 x 1 RGBA table a pane's
// shader indexes with the byte of a cell, or 256 for a missing one.
export const kTableEntries = 257;

export function decodeMapTable(base64) {
  let binary;
  try {
    binary = atob(base64);
  } catch (error) {
    throw new Error(`a colour table that is not base64: ${error.message}`);
  }
  if (binary.length !== kTableEntries * 3) {
    throw new Error(`a colour table of ${binary.length} bytes, not ${kTableEntries * 3}`);
  }
  const rgba = new Uint8Array(kTableEntries * 4);
  for (let i = 0; i < kTableEntries; i++) {
    rgba[4 * i] = binary.charCodeAt(3 * i);
    rgba[4 * i + 1] = binary.charCodeAt(3 * i + 1);
    rgba[4 * i + 2] = binary.charCodeAt(3 * i + 2);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

// "#rrggbb" of entry i of an RGBA table.
export function cssColour(rgba, i) {
  const hex = (v) => v.toString(16).padStart(2, "0");
  return `#${hex(rgba[4 * i])}${hex(rgba[4 * i + 1])}${hex(rgba[4 * i + 2])}`;
}
