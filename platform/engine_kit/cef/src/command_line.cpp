/*
 * Parses and rebuilds a command line held in two forms: argv_ keeps the parts in order, while
 * switches_ and arguments_ sort them for lookup. Parsing goes through Append, which leaves locking
 * to its caller; the other methods that touch this state take mutex_ themselves, so none of them
 * may call another while holding it. The program sits in slot 0 of argv_ and is entered in neither
 * lookup table.
 */
#include "include/cef_command_line.h"

#include "src/kit_context.h"

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine()
{
    return cef_kit::GlobalCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const
{
    // Only the source is locked: nobody else can hold the new object yet.
    std::lock_guard<std::mutex> lock(mutex_);
    CefRefPtr<CefCommandLine> c = CreateCommandLine();
    c->argv_ = argv_;
    c->switches_ = switches_;
    c->arguments_ = arguments_;
    c->switches_ended_ = switches_ended_;
    return c;
}

// Must be called with mutex_ held; the mutex is not recursive, so locking here would hang
// InitFromArgv and AppendSwitch.
void CefCommandLine::Append(const std::string& arg)
{
    argv_.push_back(arg);
    // The first "--" is kept in argv_ but is neither switch nor argument; whatever follows it is
    // an argument, even "-x".
    if (!switches_ended_ && arg == "--") {
        switches_ended_ = true;
        return;
    }
    // A lone "-" fails the size test and becomes an argument.
    if (!switches_ended_ && arg.size() > 1 && arg[0] == '-') {
        size_t start = arg.compare(0, 2, "--") == 0 ? 2 : 1;
        // Splits at the first '=' only: "--js-flags=--a=b" gives the name "js-flags" and the value
        // "--a=b". A repeated switch keeps its last value here, while argv_ keeps both.
        size_t eq = arg.find('=', start);
        std::string name = arg.substr(start, eq == std::string::npos ? std::string::npos : eq - start);
        switches_[name] = eq == std::string::npos ? "" : arg.substr(eq + 1);
        return;
    }
    arguments_.push_back(arg);
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv)
{
    std::lock_guard<std::mutex> lock(mutex_);
    argv_.clear();
    switches_.clear();
    arguments_.clear();
    switches_ended_ = false;
    // Leaves an empty program in slot 0, so that later parts can't be taken for the program.
    if (argc <= 0 || !argv) {
        argv_.push_back("");
        return;
    }
    argv_.push_back(argv[0] ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        if (argv[i]) Append(argv[i]);
    }
}

void CefCommandLine::InitFromString(const CefString& command_line)
{
    std::string text = command_line.ToString();
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        if (j > i) parts.push_back(text.substr(i, j - i));
        i = j;
    }
    std::vector<const char*> argv;
    // The pointers borrow from parts, which must stay unchanged until InitFromArgv has copied the
    // text.
    for (const std::string& p : parts) argv.push_back(p.c_str());
    InitFromArgv(static_cast<int>(argv.size()), argv.data());
}

// Keeps the program and forgets the rest, including that a "--" was seen.
void CefCommandLine::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string program = argv_.empty() ? "" : argv_[0];
    argv_.assign(1, program);
    switches_.clear();
    arguments_.clear();
    switches_ended_ = false;
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    argv.clear();
    for (const std::string& a : argv_) argv.emplace_back(a);
}

CefString CefCommandLine::GetCommandLineString() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string s;
    for (const std::string& a : argv_) {
        // An empty program adds no leading space. Parts are joined without quoting, so a part with
        // a space in it reads back as two.
        if (!s.empty()) s.push_back(' ');
        s += a;
    }
    return s;
}

CefString CefCommandLine::GetProgram() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return argv_.empty() ? CefString() : CefString(argv_[0]);
}

void CefCommandLine::SetProgram(const CefString& program)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (argv_.empty()) argv_.push_back("");
    argv_[0] = program.ToString();
}

bool CefCommandLine::HasSwitches() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !switches_.empty();
}

bool CefCommandLine::HasSwitch(const CefString& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return switches_.count(name.ToString()) != 0;
}

// Gives an empty string both for a missing switch and for one without a value; HasSwitch tells
// them apart.
CefString CefCommandLine::GetSwitchValue(const CefString& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = switches_.find(name.ToString());
    return it == switches_.end() ? CefString() : CefString(it->second);
}

void CefCommandLine::GetSwitches(SwitchMap& switches) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    switches.clear();
    for (const auto& s : switches_) switches[CefString(s.first)] = CefString(s.second);
}

void CefCommandLine::AppendSwitch(const CefString& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (argv_.empty()) argv_.push_back("");
    bool ended = switches_ended_;
    // Lifted for this one call, so that a switch added after "--" is still entered as a switch;
    // the old state is put back below.
    switches_ended_ = false;
    Append("--" + name.ToString());
    switches_ended_ = ended;
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (argv_.empty()) argv_.push_back("");
    bool ended = switches_ended_;
    switches_ended_ = false;
    Append("--" + name.ToString() + "=" + value.ToString());
    switches_ended_ = ended;
}

bool CefCommandLine::HasArguments() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !arguments_.empty();
}

void CefCommandLine::GetArguments(ArgumentList& arguments) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    arguments.clear();
    for (const std::string& a : arguments_) arguments.emplace_back(a);
}

void CefCommandLine::AppendArgument(const CefString& argument)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (argv_.empty()) argv_.push_back("");
    // Goes round Append on purpose: text such as "-x" stays an argument here instead of being
    // parsed as a switch.
    argv_.push_back(argument.ToString());
    arguments_.push_back(argument.ToString());
}

// Moves the program to slot 1, so GetProgram now answers with the wrapper; the lookup tables don't
// change.
void CefCommandLine::PrependWrapper(const CefString& wrapper)
{
    std::lock_guard<std::mutex> lock(mutex_);
    argv_.insert(argv_.begin(), wrapper.ToString());
}
