// The token that guards a served session: 128 random bits from the system's
// source (getrandom) as 32 lowercase hex digits, or the one the
// FIELDEXPLORER_TOKEN environment variable gives; and the comparison of a
// token a request brings with it, in time that does not depend on where they
// differ.
#ifndef WEB_TOKEN_H
#define WEB_TOKEN_H

#include <cstddef>
#include <string>

// Bytes of randomness in a made token, and the fewest characters a given one needs.
const size_t kTokenRandomBytes = 16;
const size_t kShortestGivenToken = 16;

// `bytes` random bytes as lowercase hex; false with a reason when the
// system's random source fails.
bool randomToken(size_t bytes, std::string& token, std::string& reason);

// A given token: at least kShortestGivenToken characters of [A-Za-z0-9_-].
bool acceptableToken(const std::string& token, std::string& reason);

// The session's token: FIELDEXPLORER_TOKEN's value when it is set (false
// with a reason when it is not acceptable), else a random one.
bool sessionToken(std::string& token, std::string& reason);

// Whether `given` equals `token`, looking at every byte of `given` whatever
// it holds (only the lengths' equality shows in the time taken).
bool tokensEqual(const std::string& given, const std::string& token);

#endif
