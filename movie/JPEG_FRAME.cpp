// Per-frame JPEG compression into a shared stdio stream, with an error manager
// that returns instead of exiting.
#include "JPEG_FRAME.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg's manager first, so the library's pointer to it is also ours.
struct ERROR_TRAP {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int errorNumber;
};

void leaveCompression(j_common_ptr info) {
  ERROR_TRAP* trap = reinterpret_cast<ERROR_TRAP*>(info->err);
  // errno is saved first, because formatting the message and destroying the compressor could
  // overwrite it.
  trap->errorNumber = errno;
  // libjpeg requires that error_exit never returns, so control jumps back to the setjmp in
  // compress.
  std::longjmp(trap->jump, 1);
}

// Everything between setjmp and longjmp is plain C: no destructor is skipped.
bool compress(FILE* file, unsigned char* const* rows, int width, int height, int quality,
              char* message, int* errorNumber, bool* fileWriteError) {
  // Zeroed so that jpeg_destroy_compress in the error branch finds null pointers if creation
  // itself fails.
  jpeg_compress_struct info{};
  ERROR_TRAP trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = leaveCompression;
  trap.errorNumber = 0;
  // The jump target must be set before the first libjpeg call that can fail, which is the creation
  // below.
  if (setjmp(trap.jump) != 0) {
    (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), message);
    *errorNumber = trap.errorNumber;
    *fileWriteError = info.err->msg_code == JERR_FILE_WRITE;
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set before them; they also set a quality, so
  // the caller's comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rows[info.next_scanline];
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out what is still buffered, so a full disk may show up only here and still take the
  // jump.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool compressJpegFrame(FILE* file, unsigned char* const* rows, int width, int height, int quality,
                       std::string& failure) {
  char message[JMSG_LENGTH_MAX] = {0};
  int errorNumber = 0;
  bool fileWriteError = false;
  if (compress(file, rows, width, height, quality, message, &errorNumber, &fileWriteError)) {
    return true;
  }
  // errno explains the failure only if a write failed; for other errors it may be left over from
  // an earlier call, so libjpeg's own message is used.
  if (fileWriteError && errorNumber != 0) {
    failure = "libjpeg could not write: ";
    failure += std::strerror(errorNumber);
  } else {
    failure = "libjpeg: ";
    failure += message;
  }
  return false;
}
