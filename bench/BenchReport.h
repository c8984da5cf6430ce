#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One line per figure: name, value and unit, the reference measured in the same run,
// and the ratio value / reference.
inline void benchReport(const std::string &name, double value, const std::string &unit,
    double reference, const std::string &referenceName = "reference")
{
    const double ratio = reference != 0.0 ? value / reference : 0.0;
    std::printf("%-48s %14.4f %-8s %s %14.4f %-8s ratio %.3f\n", name.c_str(), value, unit.c_str(),
        referenceName.c_str(), reference, unit.c_str(), ratio);
    std::fflush(stdout);
}

// The time since t started, in milliseconds.
inline double elapsedMs(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Times of a list of runs, in milliseconds.
class Samples
{
public:
    void add(double ms) { m_ms.push_back(ms); }
    double median() const
    {
        if (m_ms.empty())
            return 0;
        std::vector<double> v = m_ms;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::vector<double> m_ms;
};

// The median times of a work and its reference run in turn, so that whatever else the
// machine does in the meantime falls on both alike.
inline std::pair<double, double> medianPairMs(
    int runs, const std::function<void()> &work, const std::function<void()> &reference)
{
    Samples a, b;
    QElapsedTimer t;
    work();
    reference();
    for (int r = 0; r < runs; ++r) {
        t.restart();
        work();
        a.add(elapsedMs(t));
        t.restart();
        reference();
        b.add(elapsedMs(t));
    }
    return { a.median(), b.median() };
}
