#pragma once

#include <vector>

struct Summary {
    double median;
    double p90;
    double worst;
    double mean;
};

Summary summarize(std::vector<double> values);

// Peak resident memory of this process so far, in kB; -1 if unknown.
long peakMemoryKb();
