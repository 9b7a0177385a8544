// One get_report call as a whole process, the way an outside program would be timed:
//   quenlark_report_once <sprintId> <startedAt> <endedAt>
// DATABASE_URL names the database. The answer goes to standard output.
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <sprintId> <startedAt> <endedAt>\n", argv[0]);
        return 2;
    }
    nlohmann::json args{{"sprintId", std::stoi(argv[1])}, {"startedAt", argv[2]}, {"endedAt", argv[3]}};
    auto reply = quenlark::dispatch(quenlark::appConfig(), "get_report", args.dump());
    std::fwrite(reply.body.data(), 1, reply.body.size(), stdout);
    std::fputc('\n', stdout);
    return reply.ok ? 0 : 1;
}
