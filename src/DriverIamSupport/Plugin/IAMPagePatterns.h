#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPAGEPATTERNS_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPAGEPATTERNS_H

// The few fixed patterns the plug-ins read identity-provider pages with,
// matched by hand. The standard library's regular expressions recurse once
// per character matched, so a long attribute value (a SAML response runs to
// tens of kilobytes) would exhaust the stack; these scans are linear and give
// the same matches as the ECMAScript patterns named on each.

#include <string>
#include <vector>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace PagePatterns
        {
            /// <lead>.*?<key>"([^"]+)" (with in_gapNeeded, .+? instead of .*?): the first
            /// match, where "." takes neither LF nor CR; false when there is none.
            bool FindQuotedAfter(std::string const& in_text, std::string const& in_lead, std::string const& in_key,
                                 bool in_gapNeeded, std::string& out_value);

            /// Group 1 of every match of <input([^>]*)\/?> in turn.
            std::vector<std::string> InputTags(std::string const& in_page);

            /// (<key>)\s*=\s*"(.*?)" with the key taken literally: group 2 of the first match.
            bool ValueOfKey(std::string const& in_tag, std::string const& in_key, std::string& out_value);
        }
    }
}

#endif
