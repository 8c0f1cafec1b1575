// Everything an end-to-end test of the real TVK-Core needs: a copy of the shipped data folder, the program
// started on it, and the operator's GUI.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "GuiOperator.h"
#include "RecordMeasurement.h"
