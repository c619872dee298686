// Which pages may show a served session inside a frame: the sources of the
// Content-Security-Policy's frame-ancestors directive every answer
// carries. fieldexplorer --serve lets no page frame it ('none') unless
// FIELDEXPLORER_FRAME_ANCESTORS names the sources; the Python module's
// servers, made to sit in a notebook's IFrame, let pages of the machine's
// own loopback addresses frame them (kLoopbackFraming), where a notebook
// (or its SSH tunnel) is. No X-Frame-Options is sent: it cannot name
// several origins, and browsers that know frame-ancestors ignore it.
#ifndef WEB_FRAMING_H
#define WEB_FRAMING_H

#include <string>

const char* const kNoFraming = "'none'";
// (a source cannot name an IPv6 address: a notebook at [::1] names its own)
const char* const kLoopbackFraming =
    "'self' http://localhost:* http://127.0.0.1:* https://localhost:* https://127.0.0.1:*";

// Sources that fit in the directive: printable ASCII and spaces, at least
// one source, no ';' or ',' that would end the directive or the header.
// False with a reason.
bool acceptableFrameAncestors(const std::string& sources, std::string& reason);

// FIELDEXPLORER_FRAME_ANCESTORS's value when it is set (false with a reason
// when it is not acceptable), else kNoFraming.
bool framingFromEnvironment(std::string& sources, std::string& reason);

// The policy of every answer, with `frameAncestors` as the framing sources.
std::string contentSecurityPolicy(const std::string& frameAncestors);

#endif
