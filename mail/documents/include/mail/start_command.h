// Command lines of document programs as the client and the provider start
// them: split into words, the document file put in, converters run on a
// source and a target, and the program file whose icon a button shows.
// Programs are started directly with each argument passed as it is (no
// shell).
#pragma once
#include <string>
#include <vector>

namespace plat {
class Process;
}

namespace mail {

// A command line split at blanks; a part in double quotes stays one word.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A command to start: program and arguments, each passed as it is.
struct StartCommand {
    std::string program;
    std::vector<std::string> args;
};
// A viewer command line: every "%s" in a word is replaced by the file; with
// no "%s" the file is appended as one more argument. Empty program: no command.
StartCommand CommandForFile(const std::string& commandLine, const std::string& file);
// A converter run with the source and the target file as its last arguments.
StartCommand ConverterCommand(const std::string& converter, const std::string& source,
                              const std::string& target);
// The converter field asks for a converter run ("none", "copytotemp" and ""
// do not, in any case).
bool UsesConverter(const std::string& converter);

// The program file of a command line for its icon: the first word,
// upper-cased, with ".EXE" appended when it holds none; "" when the first
// word is empty.
std::string ProgramFileOf(const std::string& commandLine);

// Starts the command and lets it run: 0, or the platform's error (ENOENT
// for a program that does not exist, also an empty one).
int StartProgram(const StartCommand& command);
// StartProgram(CommandForFile(commandLine, file)).
int StartCommandLine(const std::string& commandLine, const std::string& file);
// Starts ConverterCommand(converter, source, target) in *process: 0 or the
// platform's error.
int StartConverter(const std::string& converter, const std::string& source,
                   const std::string& target, plat::Process* process);

} // namespace mail
