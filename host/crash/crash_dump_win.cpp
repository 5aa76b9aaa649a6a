// The crash dump on Windows: a minidump from the debug-help library's MiniDumpWriteDump, with
// the exception and the faulting thread when there is a fault.
#include <windows.h>
#include <dbghelp.h>

#include "host/crash/crash_report.h"

namespace vornak {

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Unloaded modules, indirectly referenced memory and thread information.
constexpr MINIDUMP_TYPE DUMP_TYPE = static_cast<MINIDUMP_TYPE>(
    MiniDumpWithUnloadedModules | MiniDumpWithIndirectlyReferencedMemory | MiniDumpWithThreadInfo);
static_assert(DUMP_TYPE == 0x1060);

}  // namespace

bool write_crash_dump(const char* path, const FaultPointers* fault, const char*& failed_step, uint32_t& error) {
    // Loaded at install already when it exists; this takes one more reference at most.
    const HMODULE library = LoadLibraryW(L"dbghelp.dll");
    if (!library) {
        failed_step = "load dbghelp";
        error = GetLastError();
        return false;
    }
    const auto write_dump =
        reinterpret_cast<MiniDumpWriteDumpFn>(reinterpret_cast<void*>(GetProcAddress(library, "MiniDumpWriteDump")));
    if (!write_dump) {
        failed_step = "find MiniDumpWriteDump";
        error = GetLastError();
        return false;
    }
    const int file = file_create(path);
    if (file == -1) {
        failed_step = "create dump file";
        error = GetLastError();
        return false;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    const bool with_exception = fault && fault->system_pointers && fault->thread_id != 0;
    if (with_exception) {
        exception.ThreadId = static_cast<DWORD>(fault->thread_id);
        exception.ExceptionPointers = static_cast<EXCEPTION_POINTERS*>(const_cast<void*>(fault->system_pointers));
        exception.ClientPointers = FALSE;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
    const BOOL written = write_dump(GetCurrentProcess(), GetCurrentProcessId(), handle, DUMP_TYPE,
                                    with_exception ? &exception : nullptr, nullptr, nullptr);
    if (!written) {
        error = GetLastError();
        failed_step = "MiniDumpWriteDump";
        file_close(file);
        return false;
    }
    file_close(file);
    return true;
}

}  // namespace vornak
