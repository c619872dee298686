// What a spectrum run takes of the files it reads, shared by fieldspectrum
// and the explorer's headless run: how many components a vector field
// needs (two on 2-D frames, three on a volume), and which frames of a
// stack of 2-D fields, or which volumes of a 3-D or 4-D dataset, are
// worked out. The messages name the command-line option (--volume) both
// programs take.
#ifndef VOLUME_CHOICE_H
#define VOLUME_CHOICE_H

#include <string>
#include <vector>

#include "VOLUME_FILE.h"

// Whether a file of `layout` is taken as volumes rather than 2-D frames: a
// stack of volumes (4-D) always, a 3-D dataset when `asked` (--volume) or
// when its frames' axis is a depth (FIELD_FILE_INFO::depthAxis: a CF
// vertical or spatial dimension), a 2-D field never.
bool takenAsVolumes(const VOLUME_FILE_LAYOUT& layout, bool asked);

// What a file of `layout` is taken as, in words: "a volume of 48 x 40 x 36
// cells", "a stack of 5 volumes of 18 x 12 x 15 cells", "a stack of 12
// frames of 48 x 40 cells", "a field of 48 x 40 cells".
std::string takenAsWords(const VOLUME_FILE_LAYOUT& layout, bool asVolumes);

// False with the reason when `count` components do not make the vector
// field asked for: 3 for a volume, 2 for 2-D frames.
bool checkComponentCount(size_t count, bool volume, std::string& error);

// Describes the component files (describeComponentFiles) and picks what is
// worked out: with `volume`, the volumes of a 3-D (one) or 4-D (T) dataset,
// a single 2-D field refused; without it, the 2-D frames of a 2-D or 3-D
// dataset, a stack of volumes refused. `frame` >= 0 keeps that one alone
// (refused past the end); -1 keeps them all, in order.
bool chooseSpectrumFrames(const std::vector<std::string>& inputs, bool volume, int frame,
                          VOLUME_FILE_LAYOUT& layout, std::vector<int>& frames, std::string& error);

// What fieldspectrum and the explorer's headless run both work out of
// `inputs` (one file, or a vector field's components, `name` as given):
// volumes when `asked` (--volume, or three components) or when the layout
// says so (takenAsVolumes), else 2-D frames; `energy` checks the count of
// components against that. Then as chooseSpectrumFrames.
bool chooseSpectrumInput(const std::string& name, const std::vector<std::string>& inputs,
                         bool asked, bool energy, int frame, VOLUME_FILE_LAYOUT& layout,
                         bool& volume, std::vector<int>& frames, std::string& error);

// Whether the file `input` is taken as volumes without being asked (a CF
// depth, or a 4-D dataset); false too when it cannot be described (reading
// it later says why).
bool namesVolumes(const std::string& input);

#endif
