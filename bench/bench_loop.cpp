/*
 * runRoutineWith parks the body in a file-scope pointer for the routine's call to
 * runDetectionLoop, which forwards to it and records that it ran.
 */
#include "bench_loop.hpp"

namespace {

const LoopBody* currentBody = nullptr;
bool bodyRan = false;

}  // namespace

void runDetectionLoop(cv::VideoCapture& source, const DetectionStep& detect)
{
    bodyRan = true;
    (*currentBody)(source, detect);
}

bool runRoutineWith(void (*routine)(cv::VideoCapture&), cv::VideoCapture& source, const LoopBody& body)
{
    currentBody = &body;
    bodyRan = false;
    routine(source);
    currentBody = nullptr;
    return bodyRan;
}
