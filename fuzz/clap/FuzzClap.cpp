// libFuzzer target: sequences of CLAP host calls on one plug-in object: state streams of arbitrary
// bytes read in arbitrary pieces (or failing, or claiming more than they moved), activations with
// any rate and block sizes and out of order, processing started and stopped, resets, parameter
// values (NaN and infinities among them) as events at any time, raw events of any size, type and
// space, lists that claim more than they hold, output lists that refuse, flushes, texts both ways,
// and audio blocks of both sample sizes with missing ports, buffers and channels and in place.
//
// Stops the run when an active block yields a non-finite sample, a block writes outside the
// host's buffers, a parameter leaves its range, a text is not terminated within its capacity, or a
// call answers what no rule allows.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "clap/IPlugCLAP.h"

using namespace clap;

namespace
{

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what)
{
  if (!ok) Fail(what);
}

// ---- The host ----

int gRescans = 0;
int gFlushRequests = 0;

void CLAP_CALL Rescan(const Host*, uint32_t) { ++gRescans; }
void CLAP_CALL ClearParams(const Host*, Id, uint32_t) {}
void CLAP_CALL RequestFlush(const Host*) { ++gFlushRequests; }
void CLAP_CALL Nothing(const Host*) {}

const void* CLAP_CALL HostExtension(const Host*, const char* id)
{
  static const HostParams params = {Rescan, ClearParams, RequestFlush};
  return std::strcmp(id, kExtParams) == 0 ? &params : nullptr;
}

Host MakeHost()
{
  Host h;
  std::memset(&h, 0, sizeof h);
  h.clapVersion = kVersion;
  h.name = "fuzz";
  h.vendor = "";
  h.url = "";
  h.version = "1";
  h.getExtension = HostExtension;
  h.requestRestart = Nothing;
  h.requestProcess = Nothing;
  h.requestCallback = Nothing;
  return h;
}

// ---- Streams ----

struct FuzzIn
{
  IStream stream;
  std::vector<unsigned char> bytes;
  size_t pos = 0;
  size_t piece = 4096;
  size_t failAt = (size_t) -1;
  bool overclaim = false;
};

int64_t CLAP_CALL ReadIn(const IStream* s, void* buffer, uint64_t size)
{
  FuzzIn* in = static_cast<FuzzIn*>(s->ctx);
  if (in->pos >= in->failAt) return -1;
  uint64_t n = size;
  if (n > in->piece) n = in->piece;
  if (n > in->bytes.size() - in->pos) n = in->bytes.size() - in->pos;
  if (n) std::memcpy(buffer, in->bytes.data() + in->pos, (size_t) n);
  in->pos += (size_t) n;
  return in->overclaim && n ? (int64_t) size + 7 : (int64_t) n;
}

struct FuzzOut
{
  OStream stream;
  std::vector<unsigned char> bytes;
  size_t piece = 4096;
};

int64_t CLAP_CALL WriteOut(const OStream* s, const void* buffer, uint64_t size)
{
  FuzzOut* out = static_cast<FuzzOut*>(s->ctx);
  uint64_t n = size < out->piece ? size : out->piece;
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  out->bytes.insert(out->bytes.end(), b, b + n);
  return (int64_t) n;
}

// ---- Events ----

struct FuzzEvents
{
  InputEvents list;
  std::vector<uint64_t> store;  // 8-aligned
  std::vector<size_t> offsets;
  uint32_t extra = 0;
};

uint32_t CLAP_CALL EventsSize(const InputEvents* l)
{
  const FuzzEvents* e = static_cast<const FuzzEvents*>(l->ctx);
  return (uint32_t) e->offsets.size() + e->extra;
}

const EventHeader* CLAP_CALL EventsGet(const InputEvents* l, uint32_t index)
{
  const FuzzEvents* e = static_cast<const FuzzEvents*>(l->ctx);
  Require(index < e->offsets.size() + e->extra, "get asked past the list's size");
  if (index >= e->offsets.size()) return nullptr;
  return reinterpret_cast<const EventHeader*>(reinterpret_cast<const unsigned char*>(e->store.data()) +
                                              e->offsets[index]);
}

void AddEvent(FuzzEvents& e, const void* bytes, size_t size)
{
  const size_t offset = e.store.size() * 8;
  e.store.resize(e.store.size() + (size + 7) / 8 + 1, 0);
  std::memcpy(reinterpret_cast<unsigned char*>(e.store.data()) + offset, bytes, size);
  e.offsets.push_back(offset);
}

double PickValue(FuzzedDataProvider& fdp)
{
  const double specials[] = {0.0, 1.0, 0.5, -0.0, -1.0, 2.0, 0.999, 1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  return fdp.ConsumeBool() ? fdp.PickValueInArray(specials) : fdp.ConsumeFloatingPointInRange<double>(-0.5, 1.5);
}

void FillEvents(FuzzedDataProvider& fdp, FuzzEvents& e, uint32_t frames)
{
  e.list.ctx = &e;
  e.list.size = EventsSize;
  e.list.get = EventsGet;
  const int n = fdp.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < n; ++i)
  {
    if (fdp.ConsumeIntegralInRange<int>(0, 4) == 0)
    {
      // Raw bytes with a header of any size, type and space.
      unsigned char raw[64] = {};
      const size_t size = fdp.ConsumeIntegralInRange<size_t>(0, sizeof raw);
      const std::vector<unsigned char> b = fdp.ConsumeBytes<unsigned char>(size);
      if (!b.empty()) std::memcpy(raw, b.data(), b.size());
      AddEvent(e, raw, sizeof raw);
      continue;
    }
    EventParamValue v;
    std::memset(&v, 0, sizeof v);
    v.header.size = sizeof v;
    v.header.time = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<uint32_t>(0, frames + 2) : fdp.ConsumeIntegral<uint32_t>();
    v.header.spaceId = fdp.ConsumeIntegralInRange<int>(0, 7) == 0 ? 1 : kCoreEventSpace;
    v.header.type = fdp.ConsumeBool() ? kEventParamValue : (uint16_t) fdp.ConsumeIntegralInRange<int>(0, 13);
    const Id ids[] = {0, 1, 2, 3, 4, 1000, kInvalidId};
    v.paramId = fdp.ConsumeBool() ? fdp.PickValueInArray(ids) : fdp.ConsumeIntegral<Id>();
    v.noteId = v.portIndex = v.channel = v.key = -1;
    v.value = PickValue(fdp);
    AddEvent(e, &v, sizeof v);
  }
  e.extra = fdp.ConsumeIntegralInRange<int>(0, 5) == 0 ? 3 : 0;
}

struct FuzzOutEvents
{
  OutputEvents list;
  int accept = 1 << 30;
};

bool CLAP_CALL TryPush(const OutputEvents* l, const EventHeader* e)
{
  FuzzOutEvents* o = static_cast<FuzzOutEvents*>(l->ctx);
  Require(e && e->spaceId == kCoreEventSpace && e->time == 0, "a pushed event out of its block");
  Require(e->type == kEventParamValue || e->type == kEventParamGestureBegin || e->type == kEventParamGestureEnd,
          "a pushed event of another type");
  if (o->accept <= 0) return false;
  --o->accept;
  return true;
}

constexpr int kGuard = 16;
constexpr float kGuardValue = 1234.5f;

template <typename Sample>
void RunBlock(FuzzedDataProvider& fdp, const Plugin* p, bool processing, uint32_t maxFrames)
{
  const uint32_t frames = fdp.ConsumeIntegralInRange<uint32_t>(0, maxFrames + 8);
  const bool inPlace = fdp.ConsumeBool();
  std::vector<std::vector<Sample>> in(2, std::vector<Sample>((size_t) frames + kGuard, (Sample) kGuardValue));
  std::vector<std::vector<Sample>> out(2, std::vector<Sample>((size_t) frames + kGuard, (Sample) kGuardValue));
  for (int c = 0; c < 2; ++c)
    for (uint32_t i = 0; i < frames; ++i) in[(size_t) c][i] = (Sample) (0.4 * std::sin(0.01 * i * (c + 1)));
  if (fdp.ConsumeBool() && frames > 0)
    in[0][fdp.ConsumeIntegralInRange<uint32_t>(0, frames - 1)] = std::numeric_limits<Sample>::quiet_NaN();
  Sample* inPtr[2] = {in[0].data(), in[1].data()};
  Sample* outPtr[2] = {out[0].data(), out[1].data()};
  if (inPlace)
    for (int c = 0; c < 2; ++c) outPtr[c] = inPtr[c];
  if (fdp.ConsumeBool()) inPtr[1] = nullptr;

  AudioBuffer inPort, outPort;
  std::memset(&inPort, 0, sizeof inPort);
  std::memset(&outPort, 0, sizeof outPort);
  inPort.channelCount = fdp.ConsumeIntegralInRange<uint32_t>(0, 3);
  outPort.channelCount = fdp.ConsumeIntegralInRange<uint32_t>(0, 3);
  // One of the two sizes each; an input of the other size than the output is refused (its own
  // buffers of that size: the host never lies about what its pointers hold).
  typedef typename std::conditional<sizeof(Sample) == 4, double, float>::type Other;
  const bool inOther = fdp.ConsumeIntegralInRange<int>(0, 7) == 0;
  std::vector<std::vector<Other>> other(2, std::vector<Other>((size_t) frames + kGuard, (Other) 0.25));
  Other* otherPtr[2] = {other[0].data(), other[1].data()};
  auto bind = [](AudioBuffer& port, auto** ptrs) {
    if (sizeof(**ptrs) == 4) port.data32 = reinterpret_cast<float**>(ptrs);
    else port.data64 = reinterpret_cast<double**>(ptrs);
  };
  const bool withInput = fdp.ConsumeBool();
  if (inOther) bind(inPort, withInput ? otherPtr : (Other**) nullptr);
  else bind(inPort, withInput ? inPtr : (Sample**) nullptr);
  bind(outPort, outPtr);

  FuzzEvents events;
  FillEvents(fdp, events, frames);
  FuzzOutEvents outEvents;
  outEvents.list.ctx = &outEvents;
  outEvents.list.tryPush = TryPush;
  outEvents.accept = fdp.ConsumeIntegralInRange<int>(0, 3);

  Process proc;
  std::memset(&proc, 0, sizeof proc);
  proc.steadyTime = -1;
  proc.framesCount = frames;
  proc.audioInputsCount = fdp.ConsumeIntegralInRange<uint32_t>(0, 1);
  proc.audioOutputsCount = fdp.ConsumeIntegralInRange<uint32_t>(0, 1);
  proc.audioInputs = proc.audioInputsCount || fdp.ConsumeBool() ? &inPort : nullptr;
  proc.audioOutputs = proc.audioOutputsCount || fdp.ConsumeBool() ? &outPort : nullptr;
  proc.inEvents = fdp.ConsumeBool() ? &events.list : nullptr;
  proc.outEvents = fdp.ConsumeBool() ? &outEvents.list : nullptr;
  const ProcessStatus status = p->process(p, &proc);
  Require(status == kProcessContinue || status == kProcessError, "process answered an unexpected status");
  if (!processing) Require(status == kProcessError, "process ignored the processing state");

  for (int c = 0; c < 2; ++c)
  {
    const std::vector<Sample>& buffer = inPlace ? in[(size_t) c] : out[(size_t) c];
    for (uint32_t i = frames; i < frames + kGuard; ++i)
      Require(buffer[i] == (Sample) kGuardValue, "a block wrote past the host's buffer");
    const bool written = status == kProcessContinue && proc.audioOutputsCount > 0 && proc.audioOutputs &&
                         (uint32_t) c < outPort.channelCount;
    if (written && !inPlace)
      for (uint32_t i = 0; i < frames; ++i) Require(std::isfinite(buffer[i]), "a non-finite sample");
    if (!processing && !inPlace)
      for (uint32_t i = 0; i < frames; ++i) Require(buffer[i] == (Sample) kGuardValue, "output written while not processing");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 8192) return 0;
  FuzzedDataProvider fdp(data, size);
  const Host host = MakeHost();
  const Plugin* p = IPlugCLAP::Create(&host);
  Require(p != nullptr, "no instance");
  Require(p->init(p), "init failed");
  const PluginParams* params = static_cast<const PluginParams*>(p->getExtension(p, kExtParams));
  const PluginState* state = static_cast<const PluginState*>(p->getExtension(p, kExtState));
  Require(params && state, "no params or state");

  bool active = false, processing = false;
  uint32_t maxFrames = 1024;
  int steps = 0;
  while (fdp.remaining_bytes() > 0 && steps++ < 64)
  {
    switch (fdp.ConsumeIntegralInRange<int>(0, 10))
    {
      case 0:
      {
        FuzzIn in;
        in.stream.ctx = &in;
        in.stream.read = ReadIn;
        in.bytes = fdp.ConsumeBytes<unsigned char>(fdp.ConsumeIntegralInRange<size_t>(0, 96));
        in.piece = fdp.ConsumeIntegralInRange<size_t>(1, 64);
        if (fdp.ConsumeIntegralInRange<int>(0, 5) == 0) in.failAt = fdp.ConsumeIntegralInRange<size_t>(0, 96);
        in.overclaim = fdp.ConsumeIntegralInRange<int>(0, 9) == 0;
        state->load(p, &in.stream);
        break;
      }
      case 1:
      {
        FuzzOut out;
        out.stream.ctx = &out;
        out.stream.write = WriteOut;
        out.piece = fdp.ConsumeIntegralInRange<size_t>(1, 64);
        Require(state->save(p, &out.stream), "save failed");
        // What was saved loads again.
        FuzzIn in;
        in.stream.ctx = &in;
        in.stream.read = ReadIn;
        in.bytes = out.bytes;
        Require(state->load(p, &in.stream), "a saved state was refused");
        break;
      }
      case 2:
      {
        const double rates[] = {44100.0, 48000.0, 8000.0, 1.0, 0.0, -1.0, 192000.0, 1e9,
                                std::numeric_limits<double>::quiet_NaN()};
        const double rate = fdp.PickValueInArray(rates);
        const uint32_t minFrames = fdp.ConsumeIntegralInRange<uint32_t>(0, 64);
        const uint32_t maxF = fdp.ConsumeIntegralInRange<uint32_t>(0, 2048);
        const bool ok = p->activate(p, rate, minFrames, maxF);
        const bool legal = !active && std::isfinite(rate) && rate > 0.0 && maxF >= 1 && minFrames <= maxF;
        Require(ok == legal, "activate answered against the rules");
        if (ok)
        {
          active = true;
          maxFrames = maxF;
        }
        break;
      }
      case 3:
        p->deactivate(p);
        active = processing = false;
        break;
      case 4:
      {
        const bool ok = p->startProcessing(p);
        Require(ok == active, "start_processing answered against the rules");
        processing = processing || ok;
        break;
      }
      case 5:
        p->stopProcessing(p);
        processing = false;
        break;
      case 6:
        p->reset(p);
        break;
      case 7:
        if (fdp.ConsumeBool()) RunBlock<float>(fdp, p, processing, maxFrames);
        else RunBlock<double>(fdp, p, processing, maxFrames);
        break;
      case 8:
      {
        FuzzEvents events;
        FillEvents(fdp, events, 0);
        FuzzOutEvents out;
        out.list.ctx = &out;
        out.list.tryPush = TryPush;
        params->flush(p, fdp.ConsumeBool() ? &events.list : nullptr, fdp.ConsumeBool() ? &out.list : nullptr);
        break;
      }
      case 9:
      {
        char text[40];
        std::memset(text, '*', sizeof text);
        const uint32_t capacity = fdp.ConsumeIntegralInRange<uint32_t>(0, 32);
        const Id id = fdp.ConsumeIntegralInRange<Id>(0, 5);
        if (params->valueToText(p, id, PickValue(fdp), text, capacity))
        {
          Require(capacity > 0 && std::memchr(text, '\0', capacity) != nullptr, "a text without its terminator");
          Require(text[capacity] == '*' || capacity >= sizeof text, "a text past its capacity");
        }
        break;
      }
      case 10:
      {
        const std::string typed = fdp.ConsumeRandomLengthString(40);
        double v = -7.0;
        const Id id = fdp.ConsumeIntegralInRange<Id>(0, 5);
        if (params->textToValue(p, id, typed.c_str(), &v))
          Require(v >= 0.0 && v <= 1.0, "a typed text read outside the range");
        break;
      }
    }
    for (Id id = 0; id < 4; ++id)
    {
      double v = -1.0;
      Require(params->getValue(p, id, &v), "get_value failed");
      Require(v >= 0.0 && v <= 1.0, "a parameter left its range");
    }
  }
  p->destroy(p);
  return 0;
}
