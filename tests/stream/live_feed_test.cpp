// The explorer's LIVE_FEED, window-free: frames from a producer become the
// model's picture, the frames skipped are counted, and what becomes of the
// producer (ended, killed, replaced) is said once each, the last frame
// staying in the model; and a rank of a stream of slabs that dies.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EXPLORER_MODEL.h"
#include "FIELD_SLAB_STREAM.h"
#include "FIELD_STREAM.h"
#include "LIVE_FEED.h"
#include "stream_producer.h"

namespace {

// Upper limit in milliseconds for the waits on a producer's first line or next frame.
const int kWaitMs = 10000;

// Sizes are compared first so that one index is valid in both fields. Exact float comparison is
// right here because the pattern's cells are whole numbers below 65521.
bool sameCells(const FIELD_2D& a, const FIELD_2D& b) {
  if (a.xRes() != b.xRes() || a.yRes() != b.yRes()) {
    return false;
  }
  for (int i = 0; i < a.totalCells(); i++) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(LiveFeed, FramesBecomeThePictureAndAnEndIsSaid) {
  const std::string name = uniqueStreamName("feed");
  auto stream = std::make_unique<FIELD_STREAM>();
  std::string error;
  ASSERT_TRUE(stream->create(name, 12, 5, error)) << error;
  LIVE_FEED feed;
  ASSERT_TRUE(feed.open(name, error)) << error;
  EXPECT_EQ(feed.pictureName(), "live:" + name);

  EXPLORER_MODEL model;
  std::vector<std::string> messages;
  // Nothing has been published yet, so with a wait of 0 the update reports no new picture and no
  // message.
  EXPECT_FALSE(feed.update(model, 0, messages));
  EXPECT_TRUE(messages.empty());

  FIELD_2D field(12, 5);
  // The loop counts from 1 as the stream numbers its frames, so the pattern's frame number matches
  // the one the feed reports. All three are out before the feed looks, and it takes only the
  // newest.
  for (long long frame = 1; frame <= 3; frame++) {
    fillPattern(field, 2, frame);
    stream->publish(field);
  }
  ASSERT_TRUE(feed.update(model, kWaitMs, messages));
  EXPECT_EQ(feed.frame(), 3);
  EXPECT_TRUE(sameCells(model.picture(), field));
  EXPECT_EQ(model.fileName(), "live:" + name);
  EXPECT_TRUE(model.rawField()) << "a stream's values are data, scaled to their range";
  EXPECT_EQ(model.fileInfo().format, "live stream");

  for (long long frame = 4; frame <= 9; frame++) {
    fillPattern(field, 2, frame);
    stream->publish(field);
  }
  ASSERT_TRUE(feed.update(model, kWaitMs, messages));
  EXPECT_EQ(feed.frame(), 9);
  // Going from frame 3 to frame 9 passes over 4 to 8, which makes 5. Frames 1 and 2, published
  // before the first one taken, are not counted.
  EXPECT_EQ(feed.skipped(), 5);
  EXPECT_TRUE(sameCells(model.picture(), field));
  EXPECT_EQ(feed.status().rfind("frame 9 at ", 0), 0u) << feed.status();
  EXPECT_TRUE(messages.empty());

  stream.reset();  // the producer ends its stream
  // The return value tells of a new picture only, so it is false even though this call adds a
  // message.
  EXPECT_FALSE(feed.update(model, 0, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "stream '" + name + "' ended: showing its last frame, 9");
  EXPECT_TRUE(sameCells(model.picture(), field)) << "the last frame stays";
  EXPECT_EQ(feed.status(), "frame 9, 5 skipped (producer gone)");
  EXPECT_FALSE(feed.update(model, 30, messages));
  EXPECT_EQ(messages.size(), 1u) << "said once";
}

TEST(LiveFeed, AKilledProducerIsSaidAndTheNextOneFollowed) {
  const std::string name = uniqueStreamName("feed-killed");
  auto producer = std::make_unique<CHILD_PRODUCER>(name, 16, 9, 5);
  ASSERT_EQ(producer->firstLine(kWaitMs), "ready");
  const pid_t firstPid = producer->pid();
  LIVE_FEED feed;
  std::string error;
  ASSERT_TRUE(feed.open(name, error)) << error;
  EXPLORER_MODEL model;
  std::vector<std::string> messages;
  ASSERT_TRUE(feed.update(model, kWaitMs, messages));
  EXPECT_EQ(firstWrongCell(model.picture(), 5, feed.frame()), -1);

  producer->kill();
  while (feed.update(model, 0, messages)) {
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "stream '" + name + "': its producer (pid " + std::to_string(firstPid) +
                             ") is gone: showing its last frame, " + std::to_string(feed.frame()));
  EXPECT_EQ(firstWrongCell(model.picture(), 5, feed.frame()), -1);

  // The dead one goes first: its removal of a dead segment (a look at the
  // lock, then an unlink) could otherwise take the new producer's segment
  // made between the two.
  producer.reset();
  producer = std::make_unique<CHILD_PRODUCER>(name, 7, 11, 6);
  ASSERT_EQ(producer->firstLine(kWaitMs), "ready");
  ASSERT_TRUE(feed.update(model, kWaitMs, messages));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "stream '" + name + "': a new producer (pid " +
                             std::to_string(producer->pid()) + ") publishes 7 x 11 frames");
  EXPECT_EQ(model.xRes(), 7);
  EXPECT_EQ(model.yRes(), 11);
  EXPECT_EQ(firstWrongCell(model.picture(), 6, feed.frame()), -1);
}

TEST(LiveFeed, AMissingStreamIsRefused) {
  LIVE_FEED feed;
  std::string error;
  EXPECT_FALSE(feed.open(uniqueStreamName("feed-missing"), error));
  EXPECT_NE(error.find("no stream '"), std::string::npos) << error;
  EXPECT_FALSE(feed.active());
  EXPLORER_MODEL model;
  std::vector<std::string> messages;
  // After a failed open the feed can still be updated: it yields no picture and no message.
  EXPECT_FALSE(feed.update(model, 0, messages));
  EXPECT_TRUE(messages.empty());
}

TEST(LiveFeed, ARankOfAStreamOfSlabsThatDiesIsSaidAndItsLastWholeStepShown) {
  const std::string name = uniqueStreamName("slabs");
  // Rows 0 and 1 of a 3 x 4 field from this process, rows 2 and 3 from a
  // child that publishes steps 1 and 2 and dies.
  FIELD_SLAB_STREAM first;
  std::string error;
  ASSERT_TRUE(first.create(name, 3, 4, 1, 2, 0, 2, error)) << error;
  const unsigned long long generation = first.generation();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FIELD_SLAB_STREAM rank1;
    std::string why;
    if (!rank1.join(name, generation, 1, 2, 2, why)) {
      _exit(3);
    }
    for (float step = 1; step <= 2; step++) {
      const std::vector<float> cells(6, 10 * step);
      rank1.publish(cells.data());
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (float step = 1; step <= 3; step++) {
    const std::vector<float> cells(6, step);
    first.publish(cells.data());
  }
  LIVE_FEED feed;
  ASSERT_TRUE(feed.open(name, error)) << error;
  EXPLORER_MODEL model;
  std::vector<std::string> messages;
  ASSERT_TRUE(feed.update(model, kWaitMs, messages));
  EXPECT_EQ(feed.frame(), 2);
  // Rows 0 and 1 from rank 0's step 2, rows 2 and 3 from rank 1's.
  for (int y = 0; y < 4; y++) {
    EXPECT_EQ(model.picture()(1, y), y < 2 ? 2.0f : 20.0f) << "row " << y;
  }
  EXPECT_FALSE(feed.update(model, 0, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "stream '" + name + "': rank 1 stopped publishing at step 2: showing step 2");
  EXPECT_FALSE(feed.update(model, 0, messages));
  EXPECT_EQ(messages.size(), 1u) << "said once";
}
