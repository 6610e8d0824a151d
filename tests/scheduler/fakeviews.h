// In-memory job list and log list for driving the scheduler model without a window.
#pragma once
#include <string>
#include <vector>

#include "scheduler/quorinmodel.h"

namespace qd::test {

// Shows what the model shows; Count, Text and Checked read what is shown.
struct MemoryJobList : IJobListView {
    struct Line {
        std::string text;
        bool checked;
    };
    std::vector<Line> lines;
    int selected = -1;

    void Clear() override { lines.clear(); }
    void Add(const std::string& t, bool c) override { lines.push_back({t, c}); }
    void SetText(int i, const std::string& t) override { lines.at(i).text = t; }
    void SetTicked(int i, bool c) override { lines.at(i).checked = c; }
    int SelectedIndex() const override { return selected; }

    int Count() const { return static_cast<int>(lines.size()); }
    std::string Text(int i) const { return lines.at(i).text; }
    bool Checked(int i) const { return lines.at(i).checked; }
};

struct MemoryLogList : ILogListView {
    std::vector<std::string> lines;
    int Count() const override { return static_cast<int>(lines.size()); }
    void Add(const std::string& l) override { lines.push_back(l); }
    void DeleteFirst() override { lines.erase(lines.begin()); }
    void SelectLast() override {}
};

} // namespace qd::test
