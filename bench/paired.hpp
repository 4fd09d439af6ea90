// Figures timed in pairs: every iteration runs the measured operation and its
// reference one after the other, in alternating order, so that whatever else
// the machine does at that moment weighs on both alike. The measured time is
// the benchmark's (manual) time; the reference's goes to a counter.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace vurn::bench {

// Runs the operation once; its time in seconds, or -1 when it returned false
// (it has called SkipWithError).
template <class Operation>
double seconds_of(Operation& operation) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = operation();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

// Counter holding the reference's time per iteration, in nanoseconds.
inline constexpr const char* k_reference_counter = "reference_ns";

class PairTimer {
  public:
    explicit PairTimer(benchmark::State& state) : state_(state) {}

    // Runs both, in an order that flips every iteration, and reports the
    // measured one's time for this iteration. Each callable returns false to
    // stop the benchmark (it has called SkipWithError).
    template <class Measured, class Reference>
    bool run(Measured measured, Reference reference) {
        return run(measured, reference, [] {});
    }

    // The same, with `between` run untimed after the first of the two: to
    // clear away what the first left, so that the second does not find it.
    template <class Measured, class Reference, class Between>
    bool run(Measured measured, Reference reference, Between between) {
        double measured_s = 0;
        double reference_s = 0;
        const bool measured_first = (count_++ % 2) == 0;
        const auto first = [&] {
            return measured_first ? time(measured, measured_s) : time(reference, reference_s);
        };
        const auto second = [&] {
            return measured_first ? time(reference, reference_s) : time(measured, measured_s);
        };
        if (!first()) return false;
        between();
        if (!second()) return false;
        state_.SetIterationTime(measured_s);
        reference_total_ += reference_s;
        return true;
    }

    // Adds a further timed operation whose per-iteration time goes to the
    // named counter; information only.
    template <class Operation>
    bool also(const std::string& counter, Operation operation) {
        double seconds = 0;
        if (!time(operation, seconds)) return false;
        extra_[counter] += seconds;
        return true;
    }

    ~PairTimer() {
        using benchmark::Counter;
        state_.counters[k_reference_counter] =
            Counter(reference_total_ * 1e9, Counter::kAvgIterations);
        for (const auto& [name, total] : extra_)
            state_.counters[name] = Counter(total * 1e9, Counter::kAvgIterations);
    }

  private:
    template <class Operation>
    static bool time(Operation& operation, double& seconds) {
        seconds = seconds_of(operation);
        return seconds >= 0;
    }

    benchmark::State& state_;
    unsigned long count_ = 0;
    double reference_total_ = 0;
    std::map<std::string, double> extra_;
};

}  // namespace vurn::bench
