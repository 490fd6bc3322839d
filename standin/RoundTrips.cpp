/*
 * Keeps a bounded history of the client's messages: Add groups them into round trips and runs of
 * one type, and Describe prints them. The total goes on counting when old trips are dropped, so
 * after 40 trips the text starts with "40:" and lists the last 32.
 */
#include "RoundTrips.h"

namespace Kadro
{
    namespace Standin
    {
        void RoundTrips::Add(char in_type, bool in_startsOne)
        {
            // The first message opens a trip whatever the flag says, since back() below needs one.
            if (in_startsOne || m_kept.empty())
            {
                ++m_total;
                if (m_kept.size() == KEPT)
                    m_kept.pop_front();
                m_kept.emplace_back();
            }
            Trip& trip = m_kept.back();
            // Past the cut nothing is counted: a message after it is not the last run's.
            if (trip.cut)
                return;
            // Messages C, C, P become two runs, printed as "C2P".
            if (!trip.runs.empty() && trip.runs.back().type == in_type)
                ++trip.runs.back().count;
            else if (trip.runs.size() < MAX_RUNS)
                trip.runs.push_back(Run{in_type, 1});
            else
                trip.cut = true;
        }

        std::string RoundTrips::Describe() const
        {
            if (m_total == 0)
                return std::string();
            std::string text = std::to_string(m_total) + ":";
            for (const Trip& trip : m_kept)
            {
                text += ' ';
                for (const Run& run : trip.runs)
                {
                    text += run.type;
                    if (run.count > 1)
                        text += std::to_string(run.count);
                }
                if (trip.cut)
                    text += '+';
            }
            return text;
        }
    }
}
