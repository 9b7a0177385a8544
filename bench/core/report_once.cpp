// One report call as a whole process, the way an outside program would be timed:
//   quenlark_report_once <sprintId> <startedAt> <endedAt>      get_report (every entry, the page adds up)
//   quenlark_report_once cards <sprintId> <fromDay> <toDay>     get_report_cards (the core adds up)
// DATABASE_URL names the database. The answer goes to standard output.
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    const bool cards = argc == 5 && std::string(argv[1]) == "cards";
    if (argc != 4 && !cards) {
        std::fprintf(stderr, "usage: %s <sprintId> <startedAt> <endedAt>\n       %s cards <sprintId> <fromDay> <toDay>\n",
                     argv[0], argv[0]);
        return 2;
    }
    quenlark::Reply reply;
    if (cards) {
        nlohmann::json args{{"sprintId", std::stoi(argv[2])}, {"fromDay", argv[3]}, {"toDay", argv[4]}};
        reply = quenlark::dispatch(quenlark::appConfig(), "get_report_cards", args.dump());
    } else {
        nlohmann::json args{{"sprintId", std::stoi(argv[1])}, {"startedAt", argv[2]}, {"endedAt", argv[3]}};
        reply = quenlark::dispatch(quenlark::appConfig(), "get_report", args.dump());
    }
    std::fwrite(reply.body.data(), 1, reply.body.size(), stdout);
    std::fputc('\n', stdout);
    return reply.ok ? 0 : 1;
}
