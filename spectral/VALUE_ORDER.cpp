#include "VALUE_ORDER.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <mutex>

#include "PARALLEL_ROWS.h"

namespace {

constexpr int kBuckets = 1 << 16;

int bucketOf(uint32_t key) {
  return static_cast<int>(key >> 16);
}
int lowOf(uint32_t key) {
  return static_cast<int>(key & 0xffffu);
}

// The cells as flat ranges of about 256 K cells, at most four a thread: a
// thread slowed by other work holds a pass up by one range at most.
struct CHUNKS {
  long long cells = 0;
  int count = 1;
  long long first(int c) const { return cells * c / count; }
};

CHUNKS chunksOf(const FIELD_2D& field) {
  CHUNKS chunks;
  chunks.cells = field.totalCells();
  const long long most = 4LL * PARALLEL_ROWS::shared().threads();
  chunks.count = static_cast<int>(std::max(1LL, std::min(most, chunks.cells >> 18)));
  return chunks;
}

// Runs body(first, end, scratch) on the cell range of every chunk, the
// chunks taken by the threads as they come free. A thread holds one
// scratch at a time, made by make() when no other is free; the scratches
// made are returned, for the caller to add up (so a result must not depend
// on which chunks went into which scratch).
template <typename SCRATCH, typename MAKE, typename BODY>
std::vector<std::unique_ptr<SCRATCH>> overChunks(const CHUNKS& chunks, MAKE make, BODY body) {
  std::mutex mutex;
  std::vector<std::unique_ptr<SCRATCH>> free;
  PARALLEL_ROWS::shared().runChunks(chunks.count, 1, [&](int c0, int c1) {
    std::unique_ptr<SCRATCH> scratch;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!free.empty()) {
        scratch = std::move(free.back());
        free.pop_back();
      }
    }
    if (!scratch) {
      scratch = make();
    }
    for (int c = c0; c < c1; c++) {
      body(chunks.first(c), chunks.first(c + 1), *scratch);
    }
    std::lock_guard<std::mutex> lock(mutex);
    free.push_back(std::move(scratch));
  });
  return free;
}

// The cells below each bucket from the count of every bucket.
std::vector<long long> startsOf(const std::vector<long long>& counts) {
  std::vector<long long> starts(kBuckets + 1, 0);
  for (int b = 0; b < kBuckets; b++) {
    starts[b + 1] = starts[b] + counts[b];
  }
  return starts;
}

}  // namespace

FINITE_RANGE finiteRange(const FIELD_2D& field) {
  const float* cells = field.data();
  const auto parts = overChunks<FINITE_RANGE>(
      chunksOf(field), [] { return std::make_unique<FINITE_RANGE>(); },
      [&](long long first, long long end, FINITE_RANGE& range) {
        long long count = 0;
        float least = INFINITY, greatest = -INFINITY;
        for (long long i = first; i < end; i++) {
          const float v = cells[i];
          if (std::isfinite(v)) {
            count++;
            least = std::min(least, v);
            greatest = std::max(greatest, v);
          }
        }
        if (count > 0) {
          range.minimum = range.count > 0 ? std::min(range.minimum, least) : least;
          range.maximum = range.count > 0 ? std::max(range.maximum, greatest) : greatest;
          range.count += count;
        }
      });
  FINITE_RANGE total;
  for (const auto& part : parts) {
    if (part->count == 0) {
      continue;
    }
    total.minimum = total.count > 0 ? std::min(total.minimum, part->minimum) : part->minimum;
    total.maximum = total.count > 0 ? std::max(total.maximum, part->maximum) : part->maximum;
    total.count += part->count;
  }
  return total;
}

FINITE_COUNTS::FINITE_COUNTS(const FIELD_2D& field) {
  const float* cells = field.data();
  using COUNTS = std::vector<uint32_t>;  // a field holds fewer than 2^31 cells
  const auto parts = overChunks<COUNTS>(
      chunksOf(field), [] { return std::make_unique<COUNTS>(kBuckets, 0u); },
      [&](long long first, long long end, COUNTS& counts) {
        uint32_t* into = counts.data();
        for (long long i = first; i < end; i++) {
          const float v = cells[i];
          if (std::isfinite(v)) {
            into[bucketOf(orderKey(v))]++;
          }
        }
      });
  std::vector<long long> total(kBuckets, 0);
  for (const auto& part : parts) {
    for (int b = 0; b < kBuckets; b++) {
      total[b] += (*part)[b];
    }
  }
  _starts = startsOf(total);
}

std::vector<float> FINITE_COUNTS::valuesAtRanks(const FIELD_2D& field,
                                                const std::vector<long long>& ranks) const {
  std::vector<float> out(ranks.size());
  std::vector<int> buckets;
  for (long long rank : ranks) {
    assert(rank >= 0 && rank < finite());
    buckets.push_back(
        static_cast<int>(std::upper_bound(_starts.begin(), _starts.end(), rank) - _starts.begin()) -
        1);
  }
  std::vector<int> distinct = buckets;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // A few buckets a pass, each counted by its low 16 bits: 256 KB of counts
  // a bucket and a thread.
  const size_t kSlots = 4;
  const float* cells = field.data();
  for (size_t group = 0; group < distinct.size(); group += kSlots) {
    const size_t slots = std::min(kSlots, distinct.size() - group);
    std::vector<int> slotOf(kBuckets, -1);
    for (size_t s = 0; s < slots; s++) {
      slotOf[distinct[group + s]] = static_cast<int>(s);
    }
    using COUNTS = std::vector<uint32_t>;
    const auto parts = overChunks<COUNTS>(
        chunksOf(field), [&] { return std::make_unique<COUNTS>(slots * kBuckets, 0u); },
        [&](long long first, long long end, COUNTS& counts) {
          uint32_t* into = counts.data();
          for (long long i = first; i < end; i++) {
            const float v = cells[i];
            if (!std::isfinite(v)) {
              continue;
            }
            const uint32_t key = orderKey(v);
            const int slot = slotOf[bucketOf(key)];
            if (slot >= 0) {
              into[static_cast<size_t>(slot) * kBuckets + lowOf(key)]++;
            }
          }
        });
    std::vector<long long> total(slots * kBuckets, 0);
    for (const auto& part : parts) {
      for (size_t i = 0; i < total.size(); i++) {
        total[i] += (*part)[i];
      }
    }
    for (size_t r = 0; r < ranks.size(); r++) {
      const auto found =
          std::find(distinct.begin() + group, distinct.begin() + group + slots, buckets[r]);
      if (found == distinct.begin() + group + slots) {
        continue;
      }
      const size_t slot = static_cast<size_t>(found - (distinct.begin() + group));
      long long within = ranks[r] - _starts[buckets[r]];
      int low = 0;
      while (within >= total[slot * kBuckets + low]) {
        within -= total[slot * kBuckets + low];
        low++;
      }
      out[r] = keyValue(static_cast<uint32_t>(buckets[r]) << 16 | static_cast<uint32_t>(low));
    }
  }
  return out;
}

SORTED_VALUES::SORTED_VALUES(const FIELD_2D& field) : _fineOf(kBuckets, -1) {
  const CHUNKS chunks = chunksOf(field);
  const float* cells = field.data();
  // Each chunk's own count of every bucket, then, in place, the place of
  // its first cell in the bucket: the chunks scatter their cells into
  // ranges of their own, in the field's order.
  std::vector<std::vector<uint32_t>> chunkCounts(static_cast<size_t>(chunks.count));
  PARALLEL_ROWS::shared().runChunks(chunks.count, 1, [&](int c0, int c1) {
    for (int c = c0; c < c1; c++) {
      std::vector<uint32_t>& counts = chunkCounts[static_cast<size_t>(c)];
      counts.assign(kBuckets, 0u);
      for (long long i = chunks.first(c); i < chunks.first(c + 1); i++) {
        const float v = cells[i];
        if (std::isfinite(v)) {
          counts[bucketOf(orderKey(v))]++;
        }
      }
    }
  });
  std::vector<long long> total(kBuckets, 0);
  for (int b = 0; b < kBuckets; b++) {
    uint32_t placed = 0;
    for (std::vector<uint32_t>& counts : chunkCounts) {
      const uint32_t count = counts[b];
      counts[b] = placed;
      placed += count;
    }
    total[b] = placed;
  }
  _starts = startsOf(total);
  _values.resize(static_cast<size_t>(_starts.back()));
  float* values = _values.data();
  PARALLEL_ROWS::shared().runChunks(chunks.count, 1, [&](int c0, int c1) {
    for (int c = c0; c < c1; c++) {
      uint32_t* next = chunkCounts[static_cast<size_t>(c)].data();
      for (long long i = chunks.first(c); i < chunks.first(c + 1); i++) {
        const float v = cells[i];
        if (std::isfinite(v)) {
          const int b = bucketOf(orderKey(v));
          values[_starts[b] + next[b]++] = v;
        }
      }
    }
  });
  chunkCounts.clear();

  // A bucket of more cells than it has low keys is counted by them (which
  // keeps its index too), a smaller one sorted by key.
  for (int b = 0; b < kBuckets; b++) {
    if (total[b] > kBuckets) {
      _fineOf[b] = static_cast<int>(_fine.size());
      _fine.emplace_back();
    }
  }
  // The buckets biggest first, one at a time a thread: a field's values
  // often crowd into a few neighbouring buckets.
  std::vector<int> order;
  for (int b = 0; b < kBuckets; b++) {
    if (total[b] > 1) {
      order.push_back(b);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
  PARALLEL_ROWS::shared().runChunks(static_cast<int>(order.size()), 1, [&](int i0, int i1) {
    std::vector<uint32_t> keys;
    for (int i = i0; i < i1; i++) {
      const int b = order[static_cast<size_t>(i)];
      float* first = values + _starts[b];
      const long long count = total[b];
      if (_fineOf[b] >= 0) {
        std::vector<uint32_t>& starts = _fine[static_cast<size_t>(_fineOf[b])];
        starts.assign(kBuckets + 1, 0u);
        for (long long i = 0; i < count; i++) {
          starts[lowOf(orderKey(first[i])) + 1]++;
        }
        for (int low = 0; low < kBuckets; low++) {
          const uint32_t n = starts[low + 1];
          starts[low + 1] = starts[low] + n;
          const float value = keyValue(static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(low));
          std::fill(first + starts[low], first + starts[low] + n, value);
        }
      } else {
        keys.resize(static_cast<size_t>(count));
        for (long long i = 0; i < count; i++) {
          keys[i] = orderKey(first[i]);
        }
        std::sort(keys.begin(), keys.end());
        for (long long i = 0; i < count; i++) {
          first[i] = keyValue(keys[i]);
        }
      }
    }
  });
}

long long SORTED_VALUES::keysBelow(uint64_t key) const {
  if (key > 0xffffffffu) {
    return size();
  }
  const uint32_t k = static_cast<uint32_t>(key);
  const int b = bucketOf(k);
  const long long base = _starts[b];
  if (_fineOf[b] >= 0) {
    return base + _fine[static_cast<size_t>(_fineOf[b])][lowOf(k)];
  }
  const float* first = _values.data() + base;
  const float* end = _values.data() + _starts[b + 1];
  return base + (std::lower_bound(first, end, k,
                                  [](float v, uint32_t target) { return orderKey(v) < target; }) -
                 first);
}
