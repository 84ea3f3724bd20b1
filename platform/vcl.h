// Everything a game's window and workers use of the platform.
#pragma once
#include "application.h"
#include "canvas.h"
#include "colors.h"
#include "controls.h"
#include "form.h"
#include "jpeg.h"
#include "random.h"
#include "scheduler.h"
#include "thread.h"
#include "trace.h"
