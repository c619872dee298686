// VALUE_ORDER: the finite cells of a field in order of value, for display
// limits and histogram equalisation, without a sort of the whole field
// where counting serves.
//
// A finite float goes to a 32-bit key (orderKey) whose order is the order of
// the values (-0 just before +0, which are equal as values and give equal
// results in every formula here). FINITE_COUNTS counts the finite cells by
// the top 16 bits of their key in one pass over all cores; the value at any
// rank then takes one more pass, which counts the cells of the few buckets
// asked for by their low 16 bits: exact, the value a sort would put there.
// SORTED_VALUES is the sorted copy of the finite values that histogram
// equalisation reads, made by the same count: the cells scattered into
// their buckets, each bucket sorted (counted by its low bits when it is
// big), with an index that finds a value's place without searching the
// whole copy.
#ifndef VALUE_ORDER_H
#define VALUE_ORDER_H

#include <cstdint>
#include <vector>

#include "FIELD_2D.h"

// The key of a finite value, and the value of a key.
inline uint32_t orderKey(float value) {
  uint32_t bits;
  __builtin_memcpy(&bits, &value, sizeof bits);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
inline float keyValue(uint32_t key) {
  const uint32_t bits = (key & 0x80000000u) != 0 ? key & 0x7fffffffu : ~key;
  float value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

// The number, least and greatest of a field's finite cells in one pass
// (least and greatest 0 when there is none).
struct FINITE_RANGE {
  long long count = 0;
  float minimum = 0;
  float maximum = 0;
};
FINITE_RANGE finiteRange(const FIELD_2D& field);

class FINITE_COUNTS {
 public:
  explicit FINITE_COUNTS(const FIELD_2D& field);

  long long finite() const { return _starts.back(); }
  // The values at `ranks` (0 the least; each below finite()), in their
  // order, by one more pass over `field`, the field counted.
  std::vector<float> valuesAtRanks(const FIELD_2D& field,
                                   const std::vector<long long>& ranks) const;

 private:
  std::vector<long long> _starts;  // 65537: the cells below each bucket
};

class SORTED_VALUES {
 public:
  explicit SORTED_VALUES(const FIELD_2D& field);

  long long size() const { return static_cast<long long>(_values.size()); }
  // The finite values in increasing order.
  const std::vector<float>& values() const { return _values; }
  // The number of values whose key is below `key` (any number up to
  // 2^32): the place of the first value of key `key` or above.
  long long keysBelow(uint64_t key) const;
  // The number of values at or below `value`, finite.
  long long atMost(float value) const { return keysBelow(uint64_t{orderKey(value)} + 1); }
  // The buckets counted by their low bits (those of more values than low
  // keys), numbered 0 .. countedBuckets() - 1; the number of the bucket of
  // `key`, or -1 where it was sorted instead.
  int countedBuckets() const { return static_cast<int>(_fine.size()); }
  int countedBucket(uint32_t key) const { return _fineOf[key >> 16]; }

 private:
  std::vector<float> _values;
  std::vector<long long> _starts;  // 65537
  // Per bucket, its index into _fine for a bucket counted by its low bits,
  // else -1; _fine[i] holds that bucket's 65537 starts of each low key.
  std::vector<int> _fineOf;
  std::vector<std::vector<uint32_t>> _fine;
};

#endif
