// The getter through which the program, loading this library by name, gets
// the input/output controller; null means failure. The controller registers
// itself with the factory as "AudioController".
#pragma once

#include "kvexport.h"

class TAbstrFactory;
class TAbstrIOController;

KV_EXPORT TAbstrIOController* KV_GetIOController(TAbstrFactory* factory);
