// Where the core's diagnostic lines go: the configuration's sink decides, for the progress lines
// a command writes (the database it opened, the ids it filtered on) and for its failure lines.
#include "support.hpp"

#include <quenlark/clipboard_import.hpp>
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>

namespace qtest {
namespace {

using quenlark::DiagnosticsSink;

// What one run wrote to each of the two streams, kept apart because the tests ask where a line
// went as well as whether it was written.
struct Streams {
    std::string out;
    std::string err;
};

template <typename F>
Streams captured(F run) {
    // Both streams are captured around the same run. GoogleTest allows one capture for each stream
    // at a time, so the function passed in must not start its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run();
    Streams streams;
    streams.out = testing::internal::GetCapturedStdout();
    streams.err = testing::internal::GetCapturedStderr();
    return streams;
}

class Diagnostics : public DbTest {};

TEST_F(Diagnostics, GoWhereTheConfigurationSays) {
    // Failure lines do not simply follow the progress lines: with standard_output progress goes to
    // one stream and failures to the other. That is why they have a column of their own.
    struct SinkCase {
        DiagnosticsSink sink;
        bool progressOnOut, progressOnErr, failureOnErr;
    };
    const std::vector<SinkCase> cases{
        {DiagnosticsSink::standard_output, true, false, true},  // the application
        {DiagnosticsSink::standard_error, false, true, true},
        {DiagnosticsSink::none, false, false, false},
    };
    // Progress is written even though the sprint has no tasks, so nothing more has to be stored.
    addSprint();
    for (const auto& c : cases) {
        quenlark::AppConfig config = quenlark::appConfig();
        // The sink is set on a copy of the configuration for each case, so no case depends on the
        // one before it.
        config.diagnostics = c.sink;
        const auto progress = captured([&] { quenlark::dispatch(config, "js_get_tasks", "{\"sprintId\":1}"); });
        const auto has = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };
        EXPECT_EQ(has(progress.out, "DB URL"), c.progressOnOut) << static_cast<int>(c.sink) << progress.out;
        EXPECT_EQ(has(progress.out, "Getting tasks for sprint id 1"), c.progressOnOut) << progress.out;
        EXPECT_EQ(has(progress.err, "Getting tasks for sprint id 1"), c.progressOnErr) << progress.err;
        // No task has this id, so the command itself fails after its arguments were read.
        const auto failure = captured([&] { quenlark::dispatch(config, "get_task", "{\"taskId\":99}"); });
        EXPECT_EQ(has(failure.err, "no task with id 99"), c.failureOnErr) << failure.err;
        // Holds for all three sinks: a failure must not end up among the output proper.
        EXPECT_FALSE(has(failure.out, "no task with id 99")) << failure.out;
        // The parser gets no configuration, so the sink is handed to it directly. "len: 1" is what
        // it writes after keeping its first row.
        const auto parsed = captured([&] { quenlark::parse_clipboard_rows("1\tWrite\n", c.sink); });
        EXPECT_EQ(has(parsed.out, "len: 1"), c.progressOnOut) << parsed.out;
        EXPECT_EQ(has(parsed.err, "len: 1"), c.progressOnErr) << parsed.err;
    }
}

}  // namespace
}  // namespace qtest
