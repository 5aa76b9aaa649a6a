// The readable names of mangled symbols, compared with what the toolchain's demangler writes,
// and the names it leaves to the caller.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/system.h"

namespace vornak {
namespace {

TEST(Demangle, NamesAsTheToolchainWritesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"_ZN6vornak27crash_test_access_violationEv", "vornak::crash_test_access_violation()"},
        {"_Z4mainiPPc", "main(int, char**)"},
        {"_ZN6vornak11vornak_mainEiPKPKc", "vornak::vornak_main(int, char const* const*)"},
        {"_ZN6vornak7run_cpuERNS_7MachineEi", "vornak::run_cpu(vornak::Machine&, int)"},
        {"_ZN6vornak5Audio4Impl4stepEv", "vornak::Audio::Impl::step()"},
        {"_ZNK6vornak5Audio6z80_pcEv", "vornak::Audio::z80_pc() const"},
        {"_ZN6vornak5AudioC2Ev", "vornak::Audio::Audio()"},
        {"_ZN6vornak5AudioD1Ev", "vornak::Audio::~Audio()"},
        {"_ZN6vornak12_GLOBAL__N_110strip_nameEi", "vornak::(anonymous namespace)::strip_name(int)"},
        {"_ZN6vornak11menu_adjustERNS_9MenuStateEi.cold", "vornak::menu_adjust(vornak::MenuState&, int) [clone .cold]"},
        {"_Z41__static_initialization_and_destruction_0ii.constprop.0.cold",
         "__static_initialization_and_destruction_0(int, int) [clone .constprop.0] [clone .cold]"},
        {"_ZN6vornak8sha1_hexB5cxx11EPKvm", "vornak::sha1_hex[abi:cxx11](void const*, unsigned long)"},
        {"_ZN6vornak10write_fileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_",
         "vornak::write_file(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, "
         "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)"},
        {"_ZN6vornak9write_keyERSoRNS_8SettingsE",
         "vornak::write_key(std::basic_ostream<char, std::char_traits<char> >&, vornak::Settings&)"},
        {"_ZN7core68k12_GLOBAL__N_16op_exgILj0ELj8EEEvj",
         "void core68k::(anonymous namespace)::op_exg<0u, 8u>(unsigned int)"},
        {"_ZN6vornak5clampIlEET_S1_S1_S1_", "long vornak::clamp<long>(long, long, long)"},
        {"_ZN6vornak4pickILb1EEEvOi", "void vornak::pick<true>(int&&)"},
        {"_ZN6vornak3Box2atEm", "vornak::Box::at(unsigned long)"},
        {"_ZN6vornak3BoxplERKS0_", "vornak::Box::operator+(vornak::Box const&)"},
        {"_ZN6vornak3BoxlsIiEERS0_RKT_", "vornak::Box& vornak::Box::operator<< <int>(int const&)"},
        {"_ZN6vornak3BoxnwEm", "vornak::Box::operator new(unsigned long)"},
        {"_ZZN6vornak4mainEvENKUlvE_clEv", "vornak::main()::{lambda()#1}::operator()() const"},
        {"_ZZN6vornak4mainEvENKUliE0_clEi", "vornak::main()::{lambda(int)#2}::operator()(int) const"},
        {"_ZNSt6vectorIhSaIhEE9push_backERKh",
         "std::vector<unsigned char, std::allocator<unsigned char> >::push_back(unsigned char const&)"},
        {"_ZSt4swapIiEvRT_S1_", "void std::swap<int>(int&, int&)"},
        {"_ZN6vornak4fillEPA8_Kcj", nullptr},   // a pointer to an array
        {"_ZN6vornak5startEPFvvE", nullptr},    // a pointer to a function
        {"_ZN6vornak3getEMNS_3BoxEi", nullptr},  // a pointer to a member
        {"_ZTVN6vornak3BoxE", nullptr},         // a virtual table, no function
        {"_ZN6vornak", nullptr},
        {"_ZN6vornak3fooEvX", nullptr},
        {"_ZN6vornak3fooES3_", nullptr},  // a substitution that was never made
        {"_ZN6vornak3fooIiEEvT0_", nullptr},  // a template parameter that does not exist
        {"_Z999foo", nullptr},
        {"vornak_symbol_probe", nullptr},
        {"", nullptr},
    };
    for (const auto& [mangled, expected] : cases) {
        SCOPED_TRACE(mangled);
        char out[512] = "untouched";
        const bool read = demangle_symbol(mangled, out, sizeof out);
        EXPECT_EQ(read, expected != nullptr);
        EXPECT_STREQ(out, expected ? expected : "untouched");
    }
}

TEST(Demangle, ANameMustFitWhole) {
    const char* mangled = "_ZN6vornak4stepEPi";
    const char* readable = "vornak::step(int*)";
    char out[64];
    EXPECT_TRUE(demangle_symbol(mangled, out, std::strlen(readable) + 1));
    EXPECT_STREQ(out, readable);
    std::strcpy(out, "untouched");
    EXPECT_FALSE(demangle_symbol(mangled, out, std::strlen(readable)));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(demangle_symbol(mangled, out, 0));
    EXPECT_FALSE(demangle_symbol(nullptr, out, sizeof out));
}

// Deep nesting ends in a refusal, not in an exhausted stack.
TEST(Demangle, DeepNestingIsRefused) {
    std::string mangled = "_ZN6vornak3fooE";
    for (int i = 0; i < 5000; ++i) mangled += "P";
    mangled += "i";
    char out[512];
    EXPECT_FALSE(demangle_symbol(mangled.c_str(), out, sizeof out));
    std::string templates = "_ZN6vornak3fooE";
    for (int i = 0; i < 2000; ++i) templates += "N3BoxI";
    char big[4096];
    EXPECT_FALSE(demangle_symbol(templates.c_str(), big, sizeof big));
}

}  // namespace
}  // namespace vornak
