/*
 * Builds the one-line refusal that names the mask file asked for.
 */
#include "VOLUME_MASK.h"

std::string volumeMaskRefusal(const std::string& maskFile) {
  return " Cannot apply the mask " + maskFile +
         ": a mask weighs a 2-D spectrum, and a volume's spectrum is 3-D (leave --mask out)";
}
