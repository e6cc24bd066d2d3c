#include "effect/PedalParameters.h"

#include "framework/IParam.h"

void PedalParameters::Define(IParam* const (&params)[kCount])
{
  params[kLevel]->InitContinuous("Level", 0.5, 0.0, 1.0, 0.001, "");
  params[kAttack]->InitContinuous("Attack", 0.5, 0.0, 1.0, 0.001, "");
  params[kEffect]->InitChoice("Effect", 1, 2);
  params[kEffect]->AddValueText(0, "Off");
  params[kEffect]->AddValueText(1, "On");
  params[kCabinet]->InitChoice("Cabinet", 1, 2);
  params[kCabinet]->AddValueText(0, "Off");
  params[kCabinet]->AddValueText(1, "On");
}
