#pragma once

// The representative screen of the rendering benchmarks (1024 x 600): background, a top bar with
// labels, large labels, a bar, rounded rows with borders, two pictures, an arc and two pills with
// borders whose look changes with focus.

#include "lvgl.h"

struct BenchScene {
    lv_obj_t * clock = nullptr;    // the label that changes every minute ("12:34")
    lv_obj_t * picture = nullptr;  // a 300 x 200 picture
    lv_group_t * group = nullptr;  // the two pills
};

// Builds the scene on the active screen.
BenchScene build_bench_scene();
