// The session on a volume (a 3-D dataset taken as one, --volume or a CF
// depth, or a stack of volumes): the volume read, its spectrum and shell
// profile, and the three linked orthogonal slices the panes show
// (VOLUME_MONTAGE.h): the space pane the field's xy, xz and yz slices, the
// spectrum pane the planes through zero frequency of its 3-D spectrum
// parallel to them. The keys [ and ] move the current slice, z picks which
// is current, < and > step through a stack of volumes, w writes the
// slices, the spectrum planes and the shell profile (volumeViewFiles); a click on a slice
// moves the other two through the cell clicked. The model holds the
// montage of the slices as its picture, so that the panes, the camera and
// the readout lay it out as they lay out a picture; painting is refused.
// The state itself is in VOLUME_STATE.h.
#ifndef VOLUME_SESSION_H
#define VOLUME_SESSION_H

#include <string>
#include <vector>

#include "SAVED_VIEWS.h"
#include "VOLUME_STATE.h"

struct EXPLORER_SESSION;
struct EXPLORER_VIEWER;

// "a volume of 48 x 40 x 36 cells", "volume 2 of a stack of 5 volumes of ...".
std::string volumeWords(const VOLUME_STATE& volume);

// What the panel says of the volume: its size, where its slices lie,
// which is current.
std::string volumePanelWords(const VOLUME_STATE& volume);

// The profile the profile plot shows: a volume's shell profile, else the
// model's radial profile.
const std::vector<PROFILE_BIN>& shownProfile(const EXPLORER_SESSION& session);

// Reads volume `index` of `fileName` into the session (slices through its
// centre) and says what was read; false with the message said.
bool openVolume(EXPLORER_SESSION& session, const std::string& fileName,
                const VOLUME_FILE_LAYOUT& layout, int index);

// The panes' views made again when the slices moved; true when they were.
bool updateVolumePanes(EXPLORER_SESSION& session);

// The volume's keys; false for a key that is not one of them (or no volume).
bool runVolumeKey(EXPLORER_SESSION& session, unsigned char key);

// The files `w` writes of a volume (SAVED_VIEWS.h): the three slices and
// the three spectrum planes as .npy (|F|, first row at the top, as the
// panes show them: volume_xy_N.npy, volume_kxy_N.npy, ...) and the shell
// profile (volume_profile_N.csv).
std::vector<SHOWN_VIEW_FILE> volumeViewFiles(const VOLUME_STATE& volume);

// The readout under the viewer's pointer: the slice and the volume cell
// with its value over the space pane; the plane, the frequency (u, v, w)
// and |F| over the spectrum pane (the volume and its shell over the
// spectrogram); empty off the slices.
std::string volumeReadout(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer);

// Painting (and mask strokes) asked for on a volume: refused, said once a
// press.
void refuseVolumePaint(EXPLORER_SESSION& session);

// A click at pixel (px, py): on a slice of the space or spectrum pane, the
// other two slices go through the cell under it. False off the slices.
bool clickVolumeAt(EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer, int px, int py);

#endif
