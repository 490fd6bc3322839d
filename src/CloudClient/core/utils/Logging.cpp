/*
 * Turns log statements into finished lines on the calling thread and lets one background thread
 * append them to a file named after the hour. ProcessFormattedStatement queues a line under the
 * mutex and signals once 100 are waiting; LogThread swaps the whole queue out and writes it with
 * the mutex released. Destroying the log system sets the stop flag, wakes the thread and joins it,
 * which drains the queue first. The installed log system and the clock are shared by the whole
 * process.
 */
#include "CloudClient/core/utils/Logging.h"

#include "core/utils/LogClock.h"

#include <cstdarg>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Kiv
{
    namespace Utils
    {
        namespace Logging
        {
            namespace
            {
                // Installed by start-up, removed by shut-down; read by every log site.
                std::shared_ptr<LogSystemInterface> s_logSystem;
                // Atomic because SetLogClock may run while the log thread and log sites read it;
                // null stands for the system clock.
                std::atomic<LogClock> s_clock{nullptr};

                using FileHandle = std::shared_ptr<std::FILE>;

                // Each word carries its own trailing space, since CreateLogPrefixLine appends the
                // time straight after it.
                const char* LevelWord(LogLevel in_level)
                {
                    switch (in_level)
                    {
                    case LogLevel::Fatal:
                        return "[FATAL] ";
                    case LogLevel::Error:
                        return "[ERROR] ";
                    case LogLevel::Warn:
                        return "[WARN] ";
                    case LogLevel::Info:
                        return "[INFO] ";
                    case LogLevel::Debug:
                        return "[DEBUG] ";
                    case LogLevel::Trace:
                        return "[TRACE] ";
                    default:
                        return "[UNKOWN] ";
                    }
                }

                /// Opens "<prefix>YYYY-MM-DD-HH.log" for appending: owner-only,
                /// never through a symbolic link, not inherited by children. A
                /// file that cannot be opened gives a null handle: lines are lost.
                FileHandle MakeDefaultLogFile(const std::string& in_prefix)
                {
                    // The name holds only the hour, so a restart within the same hour continues
                    // the same file, which is why it is opened for appending.
                    std::string name = in_prefix + LogNow().ToGmtString("%Y-%m-%d-%H") + ".log";
                    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                    if (fd < 0)
                    {
                        return FileHandle();
                    }
                    // On success the stream owns the descriptor and fclose closes both. On failure
                    // nobody owns it, so it has to be closed by hand.
                    std::FILE* file = ::fdopen(fd, "a");
                    if (!file)
                    {
                        ::close(fd);
                        return FileHandle();
                    }
                    return FileHandle(file, [](std::FILE* f) { std::fclose(f); });
                }

                // Body of the background thread. It holds its own copies of the file handle and
                // prefix, but io_data belongs to the log system, which must therefore outlive the
                // thread; the destructor's join sees to that.
                void LogThread(DefaultLogSystem::LogSynchronizationData* io_data, FileHandle in_file,
                               std::string in_prefix, bool in_rollLog)
                {
                    int hour = LogNow().GetHour(false);
                    for (;;)
                    {
                        std::vector<std::string> batch;
                        {
                            std::unique_lock<std::mutex> lock(io_data->m_logQueueMutex);
                            // Lines wait until a batch of 100 has gathered (or the
                            // system stops), so the file is written in few large writes.
                            io_data->m_queueSignal.wait(lock,
                                                        [&] {
                                                            return io_data->m_stopLogging.load() ||
                                                                   io_data->m_queuedLogMessages.size() >= 100;
                                                        });
                            // Leaves only when stopped and empty. With 30 lines queued at the
                            // stop, this round takes and writes them, and the next one finds
                            // nothing and returns.
                            if (io_data->m_stopLogging.load() && io_data->m_queuedLogMessages.empty())
                            {
                                return;
                            }
                            // Swapping keeps the lock short: threads that log can go on filling
                            // the fresh queue while this one waits for the disk.
                            batch.swap(io_data->m_queuedLogMessages);
                            io_data->m_queuedLogMessages.reserve(100);
                        }
                        if (batch.empty())
                        {
                            continue;
                        }
                        if (in_rollLog)
                        {
                            // The hour is compared once per batch, at writing time, so a line
                            // stamped 10:59:58 can land in the file for hour 11.
                            int now = LogNow().GetHour(false);
                            if (now != hour)
                            {
                                // Assigning drops the old handle, whose deleter closes the
                                // previous file. If the new one cannot be opened, batches are
                                // discarded until the hour changes again and another open is
                                // tried.
                                in_file = MakeDefaultLogFile(in_prefix);
                                hour = now;
                            }
                        }
                        if (in_file)
                        {
                            for (const std::string& line : batch)
                            {
                                std::fwrite(line.data(), 1, line.size(), in_file.get());
                            }
                            // Flushing per batch hands the lines to the system before the thread
                            // goes back to a wait that may be long.
                            std::fflush(in_file.get());
                        }
                    }
                }
            }

            // Swaps in one atomic step, so the returned clock is exactly the one replaced and can
            // be put back later.
            LogClock SetLogClock(LogClock in_clock)
            {
                return s_clock.exchange(in_clock);
            }

            DateTime LogNow()
            {
                // Loaded once into a local, so that the null test and the call see the same
                // pointer even if the clock is changed in between.
                LogClock clock = s_clock.load();
                return clock ? clock() : DateTime::Now();
            }

            // Gives a pointer without ownership, null when nothing is installed. It is good only
            // while that system lives, so don't keep it across ShutdownLogging or another
            // InitializeLogging.
            LogSystemInterface* GetLogSystem()
            {
                return s_logSystem.get();
            }

            void InitializeLogging(const std::shared_ptr<LogSystemInterface>& in_logSystem)
            {
                s_logSystem = in_logSystem;
            }

            // Drops only the reference held here. If it was the last one, the log system's
            // destructor runs now, and for DefaultLogSystem that means waiting until the queued
            // lines are written.
            void ShutdownLogging()
            {
                s_logSystem.reset();
            }

            // Builds "[WARN] YYYY-MM-DD HH:MM:SS Tag [0x1a2b] " with the time in GMT. It has to
            // run on the thread that logs, because the bracketed value identifies the calling
            // thread.
            std::string CreateLogPrefixLine(LogLevel in_level, const char* in_tag)
            {
                char thread[32];
                std::snprintf(thread, sizeof(thread), "%p", reinterpret_cast<void*>(::pthread_self()));
                std::string line = LevelWord(in_level);
                line += LogNow().ToGmtString("%Y-%m-%d %H:%M:%S");
                line += ' ';
                line += in_tag ? in_tag : "";
                line += " [";
                line += thread;
                line += "] ";
                return line;
            }

            // Renders in two passes: the first vsnprintf writes nothing and returns the length,
            // the second fills a string of that size.
            void FormattedLogSystem::Log(LogLevel in_level, const char* in_tag, const char* in_format, ...)
            {
                std::string line = CreateLogPrefixLine(in_level, in_tag);
                va_list args;
                va_start(args, in_format);
                va_list copy;
                // The measuring pass uses up args, so the second pass needs its own copy, taken
                // beforehand.
                va_copy(copy, args);
                int length = std::vsnprintf(nullptr, 0, in_format, args);
                va_end(args);
                if (length > 0)
                {
                    // One extra byte holds the terminator vsnprintf insists on: "abc" needs 4
                    // bytes, and the resize cuts the string back to 3.
                    std::string message(static_cast<std::size_t>(length) + 1, '\0');
                    std::vsnprintf(&message[0], message.size(), in_format, copy);
                    message.resize(static_cast<std::size_t>(length));
                    line += message;
                }
                // A format vsnprintf cannot render leaves the message empty.
                va_end(copy);
                line += '\n';
                ProcessFormattedStatement(std::move(line));
            }

            // Takes the text as it is, with no format pass, so a percent sign in it has no special
            // meaning.
            void FormattedLogSystem::LogStream(LogLevel in_level, const char* in_tag,
                                               const std::ostringstream& in_message)
            {
                std::string line = CreateLogPrefixLine(in_level, in_tag);
                line += in_message.str();
                line += '\n';
                ProcessFormattedStatement(std::move(line));
            }

            DefaultLogSystem::DefaultLogSystem(LogLevel in_level, const std::string& in_filenamePrefix) :
                FormattedLogSystem(in_level)
            {
                // Started in the body, once m_syncData exists, because the thread uses it at once.
                // The first file is opened here, on the constructing thread.
                m_loggingThread =
                    std::thread(LogThread, &m_syncData, MakeDefaultLogFile(in_filenamePrefix), in_filenamePrefix, true);
            }

            DefaultLogSystem::~DefaultLogSystem()
            {
                {
                    // Setting the flag under the mutex keeps it from slipping in between the
                    // thread's test of the condition and its sleep; the signal would then be lost
                    // and the join would never return.
                    std::lock_guard<std::mutex> lock(m_syncData.m_logQueueMutex);
                    m_syncData.m_stopLogging = true;
                }
                m_syncData.m_queueSignal.notify_one();
                m_loggingThread.join();
            }

            void DefaultLogSystem::ProcessFormattedStatement(std::string&& in_statement)
            {
                std::size_t queued;
                {
                    std::lock_guard<std::mutex> lock(m_syncData.m_logQueueMutex);
                    m_syncData.m_queuedLogMessages.push_back(std::move(in_statement));
                    // The size is read under the lock, but the signal is sent after it is
                    // released, so the woken thread need not block on the mutex. Fewer than 100
                    // lines stay in memory until more arrive or the system is destroyed.
                    queued = m_syncData.m_queuedLogMessages.size();
                }
                if (queued >= 100)
                {
                    m_syncData.m_queueSignal.notify_one();
                }
            }
        }
    }
}
