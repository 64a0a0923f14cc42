/*
 * Turns benchmark medians into table rows by way of a fixed list of rules. Each rule names a
 * benchmark and holds a function that makes the median, against and ratio cells from its run.
 * PerformanceRows walks the rules in order, looks each benchmark up by its exact name and formats
 * what it finds. A ratio goes both into the table as text and into Ratios as a number, under the
 * same row text.
 */
#include "PerformanceRows.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using TRun = benchmark::BenchmarkReporter::Run;

std::string Format(const char *format, double value)
{
    // snprintf cuts a longer result to 63 bytes, so long wording is joined on outside or kept well
    // within that.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double Milliseconds(const TRun &run)
{
    // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
    // second. A run in microseconds showing 12500 gives 12500 / 1e6 * 1e3 = 12.5 ms.
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
}

double Counter(const TRun &run, const char *name)
{
    const auto counter = run.counters.find(name);
    // An absent counter reads as 0, which Together relies on to notice figures that were not
    // taken.
    return counter == run.counters.end() ? 0.0 : double(counter->second.value);
}

struct TCells
{
    std::string Median;
    std::string Against;
    // Empty where a ratio would mean nothing: the table cell stays blank and Ratios gets no entry.
    std::optional<double> Ratio;
};

struct TRowRule
{
    // Must equal the key in the medians, arguments included, as in "BM_Discovery/4"; a misspelt
    // name silently drops the row.
    const char *Benchmark;
    const char *What;
    std::function<TCells(const TRun &)> Cells;
};

// Below a millisecond in microseconds, so that the figure keeps its digits.
std::string Duration(double ms, const std::string &perWhat)
{
    // 0.25 ms prints as "250.0 µs", while exactly 1 ms already prints as "1.00 ms".
    if (ms < 1)
        return Format("%.1f µs", ms * 1e3) + perWhat;
    return Format("%.2f ms", ms) + perWhat;
}

// A time against the fixed waits that bound it from below; an operation with none has no ratio.
std::function<TCells(const TRun &)> AgainstWaits(double floorMs, const char *perWhat = "")
{
    // The lambda keeps the pointer, not a copy of the text, so `perWhat` must outlive the rules;
    // the string literals passed in Rules do.
    return [floorMs, perWhat](const TRun &run) {
        const double ms = Milliseconds(run);
        // Tested before the division below, which a floor of 0 would turn into infinity. With a
        // floor of 10, a run of 10.4 ms gives 1.04.
        if (floorMs == 0)
            return TCells{Duration(ms, perWhat), "no wait", std::nullopt};
        return TCells{Duration(ms, perWhat), Format("%.0f ms", floorMs) + perWhat, ms / floorMs};
    };
}

TCells RegisterRead(const TRun &run)
{
    // Milliseconds to nanoseconds: 0.00025 ms prints as "250.0 ns".
    return {Format("%.1f ns", Milliseconds(run) * 1e6), "", std::nullopt};
}

TCells StartupTime(const TRun &run)
{
    // These figures come from the counters RunAlternatePairs sets, not from the run's own time.
    // The ratio is the median of the pairs' ratios, so it need not equal the shown median divided
    // by the shown floor.
    return {Format("%.1f ms", Counter(run, "median_ms")),
            Format("bare Qt window with controls %.1f ms", Counter(run, "bare_median_ms")) +
                Format(" + %.0f ms of waits", Counter(run, "waits_ms")),
            Counter(run, "median_ratio")};
}

TCells CliReadTime(const TRun &run)
{
    return {Format("%.1f ms", Counter(run, "median_ms")),
            Format("bare console program %.1f ms", Counter(run, "bare_median_ms")) +
                Format(" + %.0f ms of waits", Counter(run, "waits_ms")),
            Counter(run, "median_ratio")};
}

// No ratio: neither start holds the other, as the host loads the library on the other core while
// the program starts.
TCells HostCostTime(const TRun &run)
{
    // The pairs' ratio is put into the text and the ratio cell left empty, which keeps it out of
    // Ratios.
    return {Format("%.1f ms", Counter(run, "median_ms")),
            Format("library in-process %.1f ms", Counter(run, "bare_median_ms")) +
                Format(", pairs' median ratio %.3f", Counter(run, "median_ratio")),
            std::nullopt};
}

// No ratio for memory: what the two hold differs by more than the program's own work (another
// style, another font), so the bare window's peak bounds nothing.
std::function<TCells(const TRun &)> Memory(const char *counter, bool againstBare = true)
{
    return [counter, againstBare](const TRun &run) {
        return TCells{Format("%.1f MB", Counter(run, counter)),
                      againstBare ? Format("bare Qt window with controls %.1f MB",
                                           Counter(run, "bare_peak_MB"))
                                  : std::string(),
                      std::nullopt};
    };
}

// What the program and its host hold together, each shared page once, against the bare window's
// pages measured the same way; missing where the page frames could not be read (they need
// CAP_SYS_ADMIN).
TCells Together(const TRun &run)
{
    const double joint = Counter(run, "joint_MB");
    const double bare = Counter(run, "bare_joint_MB");
    // Covers absent counters as well as negative ones, and keeps the division below from meeting a
    // zero.
    if (joint <= 0 || bare <= 0)
        return {"not measured", "the page frames need CAP_SYS_ADMIN", std::nullopt};
    // A joint 60 MB against a bare 40 MB ends in "1.50 times".
    return {Format("%.1f MB", joint),
            Format("bare Qt window with controls %.1f MB", bare) +
                Format(", %.2f times", joint / bare),
            std::nullopt};
}

const std::vector<TRowRule> &Rules()
{
    // Built on the first call and kept. The order here is the order of the table, and one
    // benchmark may feed several rows, as BM_Startup does for its time and its memory figures.
    static const std::vector<TRowRule> rules{
        {"BM_ReadLive", "Načíst aktuální nastavení", AgainstWaits(0)},
        {"BM_WriteLive", "Zapsat aktuální nastavení", AgainstWaits(0)},
        {"BM_ReloadFromEeprom", "Načíst nastavení z EEPROM", AgainstWaits(10)},
        {"BM_StoreToEeprom", "Zapsat nastavení do EEPROM", AgainstWaits(20)},
        {"BM_Restart", "Restart", AgainstWaits(20)},
        {"BM_Discovery/1", "discovery, 1 card of the model", AgainstWaits(10, " per card")},
        {"BM_Discovery/4", "discovery, 4 cards of the model", AgainstWaits(10, " per card")},
        {"BM_Discovery/16", "discovery, 16 cards of the model", AgainstWaits(10, " per card")},
        {"BM_DiscoveryInProcess/16", "discovery, the built library in-process, 16 cards",
         AgainstWaits(10, " per card")},
        {"BM_DiscoveryThroughHost/1", "discovery through the card host, 1 card",
         AgainstWaits(10, " per card")},
        {"BM_DiscoveryThroughHost/4", "discovery through the card host, 4 cards",
         AgainstWaits(10, " per card")},
        {"BM_DiscoveryThroughHost/16", "discovery through the card host, 16 cards",
         AgainstWaits(10, " per card")},
        {"BM_Wait10ms", "one 10 ms wait", AgainstWaits(10)},
        {"BM_RegisterRead", "one register read through the binding", RegisterRead},
        {"BM_HostRoundTrip", "one register read through the card host (its round trip)",
         RegisterRead},
        {"BM_Startup",
         "program start to window shown (whole process and its card host, 2 simulated cards)",
         StartupTime},
        {"BM_StartupInProcess",
         "program start to window shown, library in-process (no host, 2 simulated cards)",
         StartupTime},
        {"BM_StartupHostCost", "program start through the card host, against in-process",
         HostCostTime},
        {"BM_Startup", "peak resident memory at start, the program", Memory("peak_MB")},
        {"BM_Startup", "peak resident memory at start, its card host",
         Memory("host_peak_MB", false)},
        {"BM_Startup",
         "peak resident memory at start, program + host (sum of peaks, an upper bound)",
         Memory("sum_peak_MB")},
        {"BM_StartupInProcess", "peak resident memory at start, library in-process (no host)",
         Memory("peak_MB")},
        {"BM_Startup", "resident once shown, program + host together (each shared page once)",
         Together},
        {"BM_CliRead", "`vlm3307q-uart read` (whole process, 1 simulated card)", CliReadTime},
    };
    return rules;
}

} // namespace

TPerformance PerformanceRows(const std::map<std::string, TRun> &medians)
{
    TPerformance performance;
    // The heading goes in first and stays even when no benchmark ran; each row pushed below must
    // have these same four cells.
    performance.Table.push_back({"what", "median", "against", "ratio"});
    for (const TRowRule &rule : Rules()) {
        const auto median = medians.find(rule.Benchmark);
        if (median == medians.end())
            continue;
        const TCells cells = rule.Cells(median->second);
        performance.Table.push_back({rule.What, cells.Median, cells.Against,
                                     cells.Ratio ? Format("%.3f", *cells.Ratio) : ""});
        if (cells.Ratio)
            performance.Ratios.push_back({rule.What, *cells.Ratio});
    }
    return performance;
}
