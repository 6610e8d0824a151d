// One schedule pass (the work of one tick) over a full table of 100 ticked, active cards
// that are due today but not at this second, the common case.
#include <benchmark/benchmark.h>

#include <string>

#include "scheduler/quorinmodel.h"

namespace {

struct Jobs : qd::IJobListView {
    void Clear() override {}
    void Add(const std::string&, bool) override {}
    void SetText(int, const std::string&) override {}
    void SetTicked(int, bool) override {}
    int SelectedIndex() const override { return -1; }
};

struct Log : qd::ILogListView {
    int Count() const override { return 0; }
    void Add(const std::string&) override {}
    void DeleteFirst() override {}
    void SelectLast() override {}
};

void BM_SchedulePass(benchmark::State& state) {
    Jobs jobs;
    Log log;
    qd::QuorinModel model(jobs, log);
    for (int i = 0; i < 100; ++i) {
        model.JobCards[i] = qd::CardFromLine("1,1,1,1,1,1,1,1,0,0,1,1,0,23:59:5" +
                                             std::to_string(i % 10) + ",/bin/true,,card");
        model.AddLine("card", true);
    }
    const qd::LocalSecond at = qd::LocalSecondFromWall(1797413398);
    for (auto _ : state)
        model.ExamineSecond(at);
}
BENCHMARK(BM_SchedulePass);

} // namespace

BENCHMARK_MAIN();
