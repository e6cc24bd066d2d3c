// The 32-bit calling convention at the DLL's boundary, seen from the machine: every entry point and
// every function of the effect record is called through a thunk written in assembler, as a host
// compiled by another compiler would call it: arguments pushed right to left, the caller removing
// them (cdecl), the stack aligned to 4 bytes only (the 32-bit Windows ABI promises no more; the
// thunk tries every offset from a 16-byte boundary), and values in the callee-saved registers that
// must come back unchanged. A float result must come back on the x87 stack, alone; other calls must
// leave the x87 stack empty. A stdcall entry would remove its own arguments; a function that keeps
// SSE data on the stack with aligned moves would fault at three of the four offsets.
// x86 builds only (the x64 convention has one form, and the compiler alone decides it).

#include <gtest/gtest.h>

#if defined(__i386__)

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/wine/HostSupport.h"

using namespace testhost;

extern "C" {
__attribute__((used)) uint32_t torvo_abi_saved_esp;
__attribute__((used)) uint32_t torvo_abi_expected_esp;
__attribute__((used)) uint32_t torvo_abi_function;
__attribute__((used)) uint32_t torvo_abi_result;
__attribute__((used)) uint16_t torvo_abi_fpu_status;
__attribute__((used)) float torvo_abi_float_result;
// Calls fn with nargs 32-bit arguments, the stack pointer at the call `misalign` bytes past a
// 16-byte boundary; returns the faults seen (1: the stack pointer was not left as the caller had it,
// 2/4/8/16: EBX/ESI/EDI/EBP changed). EAX goes to torvo_abi_result, the x87 status word after the
// call to torvo_abi_fpu_status, and with returnsFloat the popped st(0) to torvo_abi_float_result.
uint32_t TorvoCallChecked(const void* fn, const uint32_t* args, uint32_t nargs, uint32_t misalign,
                          uint32_t returnsFloat);
}

__asm__(
  ".text\n"
  ".globl _TorvoCallChecked\n"
  "_TorvoCallChecked:\n"
  "  pushl %ebp\n"
  "  pushl %ebx\n"
  "  pushl %esi\n"
  "  pushl %edi\n"
  "  movl %esp, _torvo_abi_saved_esp\n"
  "  movl 20(%esp), %eax\n"
  "  movl %eax, _torvo_abi_function\n"
  "  movl 24(%esp), %edx\n"  // args
  "  movl 28(%esp), %ecx\n"  // nargs
  "  movl 32(%esp), %edi\n"  // misalign
  "  leal (%edi,%ecx,4), %edi\n"
  "  negl %edi\n"
  "  andl $15, %edi\n"  // padding so that the stack pointer at the call is misalign past 16
  "  andl $-16, %esp\n"
  "  subl %edi, %esp\n"
  "1:\n"
  "  testl %ecx, %ecx\n"
  "  jz 2f\n"
  "  decl %ecx\n"
  "  pushl (%edx,%ecx,4)\n"
  "  jmp 1b\n"
  "2:\n"
  "  movl %esp, _torvo_abi_expected_esp\n"
  "  movl $0x1B1B1B1B, %ebx\n"
  "  movl $0x5E5E5E5E, %esi\n"
  "  movl $0x7D7D7D7D, %edi\n"
  "  movl $0x3B3B3B3B, %ebp\n"
  "  call *_torvo_abi_function\n"
  "  movl %eax, _torvo_abi_result\n"
  "  fnstsw _torvo_abi_fpu_status\n"
  "  xorl %ecx, %ecx\n"
  "  cmpl _torvo_abi_expected_esp, %esp\n"
  "  je 3f\n"
  "  orl $1, %ecx\n"
  "3:\n"
  "  cmpl $0x1B1B1B1B, %ebx\n"
  "  je 4f\n"
  "  orl $2, %ecx\n"
  "4:\n"
  "  cmpl $0x5E5E5E5E, %esi\n"
  "  je 5f\n"
  "  orl $4, %ecx\n"
  "5:\n"
  "  cmpl $0x7D7D7D7D, %edi\n"
  "  je 6f\n"
  "  orl $8, %ecx\n"
  "6:\n"
  "  cmpl $0x3B3B3B3B, %ebp\n"
  "  je 7f\n"
  "  orl $16, %ecx\n"
  "7:\n"
  "  movl _torvo_abi_saved_esp, %esp\n"
  "  cmpl $0, 36(%esp)\n"  // returnsFloat
  "  je 8f\n"
  "  fstps _torvo_abi_float_result\n"
  "8:\n"
  "  movl %ecx, %eax\n"
  "  popl %edi\n"
  "  popl %esi\n"
  "  popl %ebx\n"
  "  popl %ebp\n"
  "  ret\n");

namespace {

uint32_t Word(const void* p) { return (uint32_t) (uintptr_t) p; }
uint32_t Word(int v) { return (uint32_t) v; }
uint32_t Word(float f)
{
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// One checked call; the faults and the x87 stack depth are checked here.
struct Caller
{
  uint32_t misalign;

  uint32_t Call(const char* what, const void* fn, std::vector<uint32_t> args, bool returnsFloat = false)
  {
    SCOPED_TRACE(testing::Message() << what << ", stack " << misalign << " bytes past 16");
    const uint32_t faults = TorvoCallChecked(fn, args.data(), (uint32_t) args.size(), misalign, returnsFloat);
    EXPECT_EQ(faults & 1u, 0u) << "the stack pointer moved: the callee removed its arguments (stdcall?)";
    EXPECT_EQ(faults & 30u, 0u) << "callee-saved registers changed (mask " << (faults >> 1) << ": EBX ESI EDI EBP)";
    const int depth = (8 - ((torvo_abi_fpu_status >> 11) & 7)) & 7;
    EXPECT_EQ(depth, returnsFloat ? 1 : 0) << "x87 stack depth after the call";
    return torvo_abi_result;
  }
};

}  // namespace

TEST(WineAbi, EveryEntryIsCdeclAtEveryStackAlignment)
{
  PluginModule module;
  ASSERT_TRUE(module.Loaded()) << module.error;
  ASSERT_NE(module.mainEntry, nullptr);
  const int n = 256;
  std::vector<float> inL(n), inR(n);
  std::vector<double> dInL(n), dInR(n);
  for (int i = 0; i < n; ++i)
  {
    inL[i] = (float) ((i * 13) % 97 - 48) / 120.f;
    inR[i] = (float) ((i * 5) % 61 - 30) / 150.f;
    dInL[i] = inL[i];
    dInR[i] = inR[i];
  }
  for (uint32_t misalign : {0u, 4u, 8u, 12u})
  {
    for (PluginEntry entry : {module.vstPluginMain, module.mainEntry})
    {
      Caller c{misalign};
      AEffect* e = (AEffect*) (uintptr_t) c.Call("entry", (const void*) entry, {Word((const void*) HostCallback)});
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->magic, kEffectMagic);
      const void* dispatcher = (const void*) e->dispatcher;
      auto dispatch = [&](const char* what, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                          float opt) {
        return (VstIntPtr) c.Call(what, dispatcher,
                                  {Word(e), Word(opcode), Word(index), (uint32_t) value, Word(ptr), Word(opt)});
      };
      ClearCalls();
      dispatch("effOpen", effOpen, 0, 0, nullptr, 0.f);
      bool askedProduct = false;  // the host callback was called (and returned) in between
      for (const auto& call : Calls())
        askedProduct = askedProduct || call.opcode == audioMasterGetProductString;
      EXPECT_TRUE(askedProduct);
      dispatch("effSetSampleRate", effSetSampleRate, 0, 0, nullptr, 48000.f);
      dispatch("effSetBlockSize", effSetBlockSize, 0, n, nullptr, 0.f);
      dispatch("effMainsChanged", effMainsChanged, 0, 1, nullptr, 0.f);
      char name[64] = {};
      dispatch("effGetEffectName", effGetEffectName, 0, 0, name, 0.f);
      EXPECT_STREQ(name, "Torvo-Mell");

      // A float argument and a float result.
      c.Call("setParameter", (const void*) e->setParameter, {Word(e), Word(1), Word(0.8f)});
      c.Call("getParameter", (const void*) e->getParameter, {Word(e), Word(1)}, true);
      EXPECT_EQ(torvo_abi_float_result, 0.8f);
      c.Call("getParameter", (const void*) e->getParameter, {Word(e), Word(0)}, true);
      EXPECT_EQ(torvo_abi_float_result, 0.5f);

      // The three audio entries, against the same calls made by the compiler.
      std::vector<float> oL(n, 9.f), oR(n, 9.f);
      float* ins[2] = {inL.data(), inR.data()};
      float* outs[2] = {oL.data(), oR.data()};
      c.Call("processReplacing", (const void*) e->processReplacing, {Word(e), Word(ins), Word(outs), Word(n)});
      std::vector<float> aL(n, 0.5f), aR(n, 0.5f);
      float* aOuts[2] = {aL.data(), aR.data()};
      c.Call("process", (const void*) e->process, {Word(e), Word(ins), Word(aOuts), Word(n)});
      std::vector<double> dL(n, 9.0), dR(n, 9.0);
      double* dIns[2] = {dInL.data(), dInR.data()};
      double* dOuts[2] = {dL.data(), dR.data()};
      c.Call("processDoubleReplacing", (const void*) e->processDoubleReplacing,
             {Word(e), Word(dIns), Word(dOuts), Word(n)});
      for (int i = 0; i < n; ++i)
      {
        ASSERT_TRUE(std::isfinite(oL[i]) && oL[i] != 9.f) << "frame " << i;
        ASSERT_EQ(oL[i], oR[i]) << "frame " << i;
        ASSERT_TRUE(std::isfinite(aL[i]) && std::isfinite(dL[i]) && dL[i] != 9.0) << "frame " << i;
      }

      dispatch("effMainsChanged", effMainsChanged, 0, 0, nullptr, 0.f);
      dispatch("effClose", effClose, 0, 0, nullptr, 0.f);
    }
  }
}

#endif  // __i386__
