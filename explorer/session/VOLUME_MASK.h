// Why a volume takes no mask: a mask's weights are cells of a 2-D
// spectrum, and a volume's spectrum is 3-D, so --mask FILE and the
// load-mask command are refused on one, as painting is, rather than left
// unused without a word.
#ifndef VOLUME_MASK_H
#define VOLUME_MASK_H

#include <string>

// The line said when the mask `maskFile` is asked for on a volume.
std::string volumeMaskRefusal(const std::string& maskFile);

#endif
