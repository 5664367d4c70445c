// A process command line: program, switches ("--name" or "--name=value";
// one leading dash counts too) and arguments. "--" ends the switches.
#ifndef CEF_INCLUDE_CEF_COMMAND_LINE_H_
#define CEF_INCLUDE_CEF_COMMAND_LINE_H_

#include <map>
#include <mutex>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefCommandLine : public CefBaseRefCounted {
public:
    using ArgumentList = std::vector<CefString>;
    using SwitchMap = std::map<CefString, CefString>;

    static CefRefPtr<CefCommandLine> CreateCommandLine() { return new CefCommandLine(); }
    // The process's command line, set up by CefInitialize (null before).
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

    bool IsValid() const { return true; }
    bool IsReadOnly() const { return false; }
    CefRefPtr<CefCommandLine> Copy() const;
    void InitFromArgv(int argc, const char* const* argv);
    void InitFromString(const CefString& command_line);  // split at spaces
    void Reset();
    // Everything in order: program, then switches and arguments as given.
    void GetArgv(std::vector<CefString>& argv) const;
    CefString GetCommandLineString() const;
    CefString GetProgram() const;
    void SetProgram(const CefString& program);
    bool HasSwitches() const;
    bool HasSwitch(const CefString& name) const;
    // The value of the last occurrence; "" when absent or without value.
    CefString GetSwitchValue(const CefString& name) const;
    void GetSwitches(SwitchMap& switches) const;
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    bool HasArguments() const;
    void GetArguments(ArgumentList& arguments) const;
    void AppendArgument(const CefString& argument);
    void PrependWrapper(const CefString& wrapper);

private:
    CefCommandLine() = default;
    void Append(const std::string& arg);

    mutable std::mutex mutex_;
    std::vector<std::string> argv_;  // argv_[0] is the program
    std::map<std::string, std::string> switches_;
    std::vector<std::string> arguments_;
    bool switches_ended_ = false;
    IMPLEMENT_REFCOUNTING(CefCommandLine);
};

#endif
