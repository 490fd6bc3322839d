// What the GoogleTest programs of the integration tests share about the small C programs they run:
// the driver manager a run loads, and the facts ("<key>=<value>" lines) the program prints.

#ifndef KADRO_TESTS_INTEGRATION_PROGRAMRUNS_H
#define KADRO_TESTS_INTEGRATION_PROGRAMRUNS_H

#include "TestSupport.h"

#include <map>
#include <ostream>
#include <string>

namespace KadroTest
{
    /// A driver manager a C program loads by file name; iODBC's runs take its environment.
    struct DriverManagerCase
    {
        const char* name;
        const char* library;
        bool iodbc;
    };

    inline void PrintTo(const DriverManagerCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    /// The "<key>=<value>" lines of a run whose key starts with in_prefix, by key without it.
    inline std::map<std::string, std::string> ProgramFacts(const CommandResult& in_run,
                                                           const std::string& in_prefix = std::string())
    {
        std::map<std::string, std::string> facts;
        size_t start = 0;
        while (start < in_run.output.size())
        {
            size_t end = in_run.output.find('\n', start);
            if (std::string::npos == end)
                end = in_run.output.size();
            const std::string line = in_run.output.substr(start, end - start);
            const size_t equals = line.find('=', in_prefix.size());
            if ((0 == line.rfind(in_prefix, 0)) && (std::string::npos != equals))
                facts[line.substr(in_prefix.size(), equals - in_prefix.size())] = line.substr(equals + 1);
            start = end + 1;
        }
        return facts;
    }
}

#endif
