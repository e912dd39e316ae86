/*
 * Checks FormatRecordTime against a table of elapsed milliseconds: each value is cut to whole
 * seconds and shown as zero-padded hours, minutes and seconds, with whole days dropped and a
 * negative input shown as zero.
 */
#include "app/record_time.h"

#include <gtest/gtest.h>

namespace orvx {
namespace {

TEST(RecordTimeLabel, ShowsHoursMinutesSecondsWithTwoDigitsAndDropsWholeDays) {
    struct Row {
        int64_t elapsedMs;
        const char* expected;
    };
    const Row rows[] = {
        {0, "00:00:00"},
        {100, "00:00:00"},
        {999, "00:00:00"},
        {1'000, "00:00:01"},
        {59'900, "00:00:59"},
        {60'000, "00:01:00"},
        {3'599'900, "00:59:59"},
        {3'600'000, "01:00:00"},
        {37'230'000, "10:20:30"},
        {86'399'900, "23:59:59"},
        {86'400'000, "00:00:00"},  // a whole day is dropped, the hours
                                   // start again
        {90'061'000, "01:01:01"},
        {-100, "00:00:00"},
    };
    for (const Row& row : rows) {
        // Tags any failure with that row's elapsedMs, since every row goes through the same
        // EXPECT_EQ.
        SCOPED_TRACE(row.elapsedMs);
        EXPECT_EQ(FormatRecordTime(row.elapsedMs), row.expected);
    }
}

}  // namespace
}  // namespace orvx
