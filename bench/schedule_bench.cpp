// One schedule pass (the work of one tick) over a full table of 100 ticked, active cards
// that are due today but not at this second, the common case.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scheduler/quorinmodel.h"

namespace {

struct Jobs : qd::IJobListView {
    std::vector<bool> ticks = std::vector<bool>(100, true);
    int Count() const override { return 100; }
    void Clear() override {}
    void Add(const std::string&, bool) override {}
    std::string Text(int) const override { return {}; }
    void SetText(int, const std::string&) override {}
    bool Checked(int i) const override { return ticks[i]; }
    void SetChecked(int i, bool c) override { ticks[i] = c; }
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
    for (int i = 0; i < 100; ++i)
        model.JobCards[i] = qd::CardFromLine("1,1,1,1,1,1,1,1,0,0,1,1,0,23:59:5" +
                                             std::to_string(i % 10) + ",/bin/true,,card");
    const qd::LocalSecond at = qd::LocalSecondFromWall(1797413398);
    for (auto _ : state)
        model.ExamineSecond(at);
}
BENCHMARK(BM_SchedulePass);

} // namespace

BENCHMARK_MAIN();
