// The band behind the voice: bass, three drums, lead and pad
// (instruments 26..31 of the file).
#pragma once

#include "tools/songbuilder/xm_model.h"

XmInstrument BuildBass();
XmInstrument BuildKick();
XmInstrument BuildSnare();
XmInstrument BuildHat();
XmInstrument BuildLead();
XmInstrument BuildPad();
