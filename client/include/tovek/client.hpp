// The client library of the tovek capture helpers: start a helper, drive a
// take with stamped commands, read its frames, store the video as MP4.
#pragma once

#include "tovek/client/clock.hpp"
#include "tovek/client/fatal_report.hpp"
#include "tovek/client/frame.hpp"
#include "tovek/client/helper_process.hpp"
#include "tovek/client/mp4_writer.hpp"
#include "tovek/client/take_recorder.hpp"
