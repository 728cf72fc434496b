// Checks that every function named as a vector form is vector code: in each
// built library given, a function whose name ends in Avx512, Avx2, Sse41,
// Ssse3 or Sse2 must hold an instruction of that set (for AVX2 one on a
// 256-bit register), itself or in a function of the same library it calls
// or jumps to directly. A form that only calls the plain body, or whose
// loop the compiler left scalar, fails. Run as a test:
//   check_vector_forms <objdump> <library>...
// Functions that only ask whether a set is there (Has..., QnVector...) are
// not forms.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Function {
    std::vector<std::string> mnemonics;  // with the operands, one a line
    std::vector<std::string> callees;    // direct call and jump targets
};

enum class Kind { None, Avx512, Avx2, Sse41, Ssse3, Sse2 };

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "ns::(anonymous namespace)::NameAvx2<3>(int, char*) const [clone .isra.0]"
// gives "NameAvx2"; "" for what is not a plain function name.
std::string BaseName(std::string name)
{
    const std::size_t clone = name.find(" [clone");
    if (clone != std::string::npos)
        name.erase(clone);
    if (EndsWith(name, " const"))
        name.erase(name.size() - 6);
    if (name.empty() || name.back() != ')')
        return "";
    // The parameter list: the last bracket group at the end.
    int depth = 0;
    std::size_t i = name.size();
    while (i-- > 0) {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0)
            break;
    }
    if (i == std::string::npos || i == 0)
        return "";
    name.erase(i);
    if (!name.empty() && name.back() == '>') {
        depth = 0;
        std::size_t j = name.size();
        while (j-- > 0) {
            if (name[j] == '>')
                ++depth;
            else if (name[j] == '<' && --depth == 0)
                break;
        }
        if (j == std::string::npos)
            return "";
        name.erase(j);
    }
    const std::size_t scope = name.rfind("::");
    if (scope != std::string::npos)
        name.erase(0, scope + 2);
    // A return type before a template function's name.
    const std::size_t space = name.rfind(' ');
    if (space != std::string::npos)
        name.erase(0, space + 1);
    return name;
}

Kind KindOf(const std::string& base)
{
    if (base.find("Has") != std::string::npos || base.rfind("QnVector", 0) == 0)
        return Kind::None;
    if (EndsWith(base, "Avx512"))
        return Kind::Avx512;
    if (EndsWith(base, "Avx2"))
        return Kind::Avx2;
    if (EndsWith(base, "Sse41"))
        return Kind::Sse41;
    if (EndsWith(base, "Ssse3"))
        return Kind::Ssse3;
    if (EndsWith(base, "Sse2"))
        return Kind::Sse2;
    return Kind::None;
}

bool OneOf(const std::string& mnemonic, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        const std::string s(n);
        if (mnemonic == s || mnemonic == "v" + s)
            return true;
    }
    return false;
}

bool IsOfKind(const std::string& line, Kind kind)
{
    const std::size_t end = line.find_first_of(" \t");
    const std::string mnemonic = line.substr(0, end);
    switch (kind) {
    case Kind::Avx512:
        return line.find("%zmm") != std::string::npos;
    case Kind::Avx2:
        return line.find("%ymm") != std::string::npos;
    case Kind::Sse41:
        return OneOf(mnemonic, {"pblendvb", "pblendw", "blendvps", "blendps", "pmulld", "pminsb", "pminsd", "pminuw",
                                "pminud", "pmaxsb", "pmaxsd", "pmaxuw", "pmaxud", "pmovzxbw", "pmovzxbd",
                                "pmovzxwd", "pmovsxbw", "pmovsxwd", "pextrb", "pextrd", "pinsrb", "pinsrd", "ptest",
                                "packusdw", "roundps", "roundss", "insertps", "dpps", "pmuldq", "pcmpeqq"});
    case Kind::Ssse3:
        return OneOf(mnemonic, {"pshufb", "palignr", "pmaddubsw", "phaddw", "phaddd", "phsubw", "phsubd", "pabsb",
                                "pabsw", "pabsd", "psignb", "psignw", "psignd", "pmulhrsw"});
    case Kind::Sse2:
        return mnemonic.size() > 1 && mnemonic[0] == 'p' && line.find("%xmm") != std::string::npos;
    case Kind::None:
        break;
    }
    return false;
}

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Avx512: return "AVX-512 (zmm)";
    case Kind::Avx2: return "AVX2 (ymm)";
    case Kind::Sse41: return "SSE4.1";
    case Kind::Ssse3: return "SSSE3";
    case Kind::Sse2: return "SSE2 packed";
    case Kind::None: break;
    }
    return "";
}

// The disassembly of one library, function by function.
bool Disassemble(const std::string& objdump, const std::string& file, std::map<std::string, Function>& functions)
{
    const std::string command = "'" + objdump + "' -d -C --no-show-raw-insn --wide '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return false;
    Function* current = nullptr;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        line += buffer;
        if (line.empty() || line.back() != '\n')
            continue;
        line.pop_back();
        // "0000000000012340 <name>:" starts a function.
        const std::size_t open = line.find(" <");
        if (!line.empty() && line[0] != ' ' && open != std::string::npos && EndsWith(line, ">:")) {
            current = &functions[line.substr(open + 2, line.size() - open - 4)];
        } else if (current && !line.empty() && line[0] == ' ') {
            // "   12345:\tmnemonic operands"
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos) {
                const std::string instruction = line.substr(tab + 1);
                current->mnemonics.push_back(instruction);
                const std::size_t at = instruction.find(" <");
                const bool branch = instruction.rfind("call", 0) == 0 || instruction[0] == 'j';
                if (branch && at != std::string::npos && EndsWith(instruction, ">")) {
                    const std::string target = instruction.substr(at + 2, instruction.size() - at - 3);
                    if (target.find("@plt") == std::string::npos && target.find("+0x") == std::string::npos)
                        current->callees.push_back(target);
                }
            }
        }
        line.clear();
    }
    return pclose(pipe.release()) == 0;
}

bool HoldsKind(const std::map<std::string, Function>& functions, const std::string& name, Kind kind, int depth,
               std::set<std::string>& seen)
{
    if (!seen.insert(name).second)
        return false;
    const auto f = functions.find(name);
    if (f == functions.end())
        return false;
    for (const std::string& line : f->second.mnemonics)
        if (IsOfKind(line, kind))
            return true;
    if (depth == 0)
        return false;
    for (const std::string& callee : f->second.callees)
        if (HoldsKind(functions, callee, kind, depth - 1, seen))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <objdump> <library>...\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        std::map<std::string, Function> functions;
        if (!Disassemble(argv[1], argv[i], functions)) {
            std::printf("%s: objdump failed\n", argv[i]);
            ++failures;
            continue;
        }
        int forms = 0;
        for (const auto& [name, function] : functions) {
            // The rarely run part the compiler split off a function.
            if (name.find(".cold") != std::string::npos)
                continue;
            const Kind kind = KindOf(BaseName(name));
            if (kind == Kind::None)
                continue;
            ++forms;
            std::set<std::string> seen;
            const bool ok = HoldsKind(functions, name, kind, 3, seen);
            std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", name.c_str(), KindName(kind));
            if (!ok)
                ++failures;
        }
        // A library listed here has vector forms; none found means the
        // names or the disassembly were not read.
        if (forms == 0) {
            std::printf("%s: no vector forms found\n", argv[i]);
            ++failures;
        }
    }
    if (failures)
        std::printf("%d failures: a function named as a vector form is not vector code\n", failures);
    return failures ? 1 : 0;
}
