// Stack capture, stack walks and symbols on Windows, through the debug-help library loaded at
// run time; a missing library or entry only disables what needs it (the fault's stack is then
// walked through the images' unwind tables).
#include <windows.h>
#include <dbghelp.h>

#include <cstring>

#include "platform/system/system.h"
#include "platform/system/win_text.h"

namespace vornak {

namespace {

using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using SymInitializeWFn = BOOL(WINAPI*)(HANDLE, PCWSTR, BOOL);
using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
using SymGetLineFromAddr64Fn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
using UnDecorateSymbolNameFn = DWORD(WINAPI*)(PCSTR, PSTR, DWORD, DWORD);
using StackWalk64Fn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                                    PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                    PTRANSLATE_ADDRESS_ROUTINE64);

// The library's entries, looked up once before any fault.
struct DebugHelp {
    bool prepared = false;
    bool symbols_ready = false;
    HANDLE process = nullptr;
    SymFromAddrFn sym_from_addr = nullptr;
    SymGetLineFromAddr64Fn line_from_addr = nullptr;
    UnDecorateSymbolNameFn undecorate = nullptr;
    StackWalk64Fn stack_walk = nullptr;
    PFUNCTION_TABLE_ACCESS_ROUTINE64 function_table_access = nullptr;
    PGET_MODULE_BASE_ROUTINE64 module_base = nullptr;
};

DebugHelp debug_help;

template <typename Fn>
Fn entry(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

constexpr size_t SYMBOL_NAME_CHARS = 512;

}  // namespace

void prepare_stack_capture() {
    if (debug_help.prepared) return;
    debug_help.prepared = true;
    const HMODULE library = LoadLibraryW(L"dbghelp.dll");
    if (!library) return;
    debug_help.process = GetCurrentProcess();
    const auto set_options = entry<SymSetOptionsFn>(library, "SymSetOptions");
    const auto initialize = entry<SymInitializeWFn>(library, "SymInitializeW");
    debug_help.sym_from_addr = entry<SymFromAddrFn>(library, "SymFromAddr");
    debug_help.line_from_addr = entry<SymGetLineFromAddr64Fn>(library, "SymGetLineFromAddr64");
    debug_help.undecorate = entry<UnDecorateSymbolNameFn>(library, "UnDecorateSymbolName");
    debug_help.stack_walk = entry<StackWalk64Fn>(library, "StackWalk64");
    debug_help.function_table_access = entry<PFUNCTION_TABLE_ACCESS_ROUTINE64>(library, "SymFunctionTableAccess64");
    debug_help.module_base = entry<PGET_MODULE_BASE_ROUTINE64>(library, "SymGetModuleBase64");
    if (set_options) set_options(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES);
    // The symbols are searched for beside the executable.
    wchar_t folder[WIDE_PATH_ROOM];
    const DWORD n = GetModuleFileNameW(nullptr, folder, WIDE_PATH_ROOM);
    const wchar_t* search_path = nullptr;
    if (n > 0 && n < WIDE_PATH_ROOM) {
        for (DWORD i = n; i > 0; --i) {
            if (folder[i - 1] == L'\\') {
                folder[i - 1] = 0;
                search_path = folder;
                break;
            }
        }
    }
    if (initialize && initialize(debug_help.process, search_path, TRUE)) debug_help.symbols_ready = true;
}

int capture_stack(uint64_t* frames, int max) {
    if (max <= 0) return 0;
    void* raw[62];  // the most one capture takes on older systems
    int count = 0;
    while (count < max) {
        const ULONG want = static_cast<ULONG>(max - count < 62 ? max - count : 62);
        const USHORT got = RtlCaptureStackBackTrace(static_cast<ULONG>(count), want, raw, nullptr);
        for (USHORT i = 0; i < got; ++i) frames[count + i] = reinterpret_cast<uint64_t>(raw[i]);
        count += got;
        if (got < want) break;
    }
    return count;
}

bool find_symbol(uint64_t address, char* name, size_t room, uint64_t& displacement) {
    if (room == 0) return false;
    name[0] = 0;
    if (!debug_help.symbols_ready || !debug_help.sym_from_addr) return false;
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + SYMBOL_NAME_CHARS];
    std::memset(storage, 0, sizeof storage);
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = SYMBOL_NAME_CHARS - 1;
    DWORD64 offset = 0;
    if (!debug_help.sym_from_addr(debug_help.process, address, &offset, symbol) || symbol->Name[0] == 0) return false;
    const char* text = symbol->Name;
    // A name still in the compiler's decorated form ("?...") is undecorated here.
    char undecorated[SYMBOL_NAME_CHARS];
    if (text[0] == '?' && debug_help.undecorate &&
        debug_help.undecorate(text, undecorated, sizeof undecorated, UNDNAME_COMPLETE) > 0) {
        text = undecorated;
    }
    const size_t length = std::strlen(text);
    const size_t kept = length < room ? length : room - 1;
    std::memcpy(name, text, kept);
    name[kept] = 0;
    displacement = offset;
    return true;
}

bool find_source_line(uint64_t address, char* file, size_t room, uint32_t& line) {
    if (room == 0) return false;
    file[0] = 0;
    line = 0;
    if (!debug_help.symbols_ready || !debug_help.line_from_addr) return false;
    IMAGEHLP_LINE64 record{};
    record.SizeOfStruct = sizeof record;
    DWORD displacement = 0;
    if (!debug_help.line_from_addr(debug_help.process, address, &displacement, &record) || !record.FileName ||
        record.FileName[0] == 0) {
        return false;
    }
    const size_t length = std::strlen(record.FileName);
    const size_t kept = length < room ? length : room - 1;
    std::memcpy(file, record.FileName, kept);
    file[kept] = 0;
    line = record.LineNumber;
    return true;
}

namespace {

// The walk through the unwind tables of the loaded images (the system's own, no debug-help
// library needed): each step undoes the prologue of the function that holds the instruction
// pointer; a function without a table entry is a leaf, whose return address lies at the
// stack pointer.
int unwind_from_context(const CONTEXT& start, uint64_t* frames, int max) {
    CONTEXT context = start;
    int count = 0;
    while (count < max && context.Rip != 0) {
        frames[count++] = context.Rip;
        DWORD64 image_base = 0;
        const PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        const DWORD64 stack_before = context.Rsp;
        if (function) {
            void* handler_data = nullptr;
            DWORD64 establisher_frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data,
                             &establisher_frame, nullptr);
        } else {
            if (context.Rsp == 0 || IsBadReadPtr(reinterpret_cast<const void*>(context.Rsp), sizeof(DWORD64))) break;
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
        }
        // A stack that does not grow back toward its base is no stack to follow.
        if (context.Rsp <= stack_before) break;
    }
    return count;
}

}  // namespace

int walk_fault_stack(const FaultPointers& fault, uint64_t* frames, int max) {
    const auto* pointers = static_cast<const EXCEPTION_POINTERS*>(fault.system_pointers);
    if (!pointers || !pointers->ContextRecord) return 0;
    if (!debug_help.symbols_ready || !debug_help.stack_walk || !debug_help.function_table_access ||
        !debug_help.module_base) {
        return unwind_from_context(*pointers->ContextRecord, frames, max);
    }
    // The walk changes the context it is given.
    CONTEXT context = *pointers->ContextRecord;
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    HANDLE thread = fault.thread_id ? OpenThread(THREAD_ALL_ACCESS, FALSE, static_cast<DWORD>(fault.thread_id)) : nullptr;
    const HANDLE walked = thread ? thread : GetCurrentThread();
    int count = 0;
    while (count < max && debug_help.stack_walk(IMAGE_FILE_MACHINE_AMD64, debug_help.process, walked, &frame, &context,
                                                nullptr, debug_help.function_table_access, debug_help.module_base,
                                                nullptr)) {
        if (frame.AddrPC.Offset != 0) frames[count++] = frame.AddrPC.Offset;
    }
    if (thread) CloseHandle(thread);
    return count;
}

}  // namespace vornak
