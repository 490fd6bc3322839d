#ifndef KADRO_TESTS_TOOLS_SCENARIOS_H
#define KADRO_TESTS_TOOLS_SCENARIOS_H

// Constants shared by the child scenarios and the tests that check their output.

namespace KadroToolsTest
{
    const int LONG_LINE = 5000; // longer than the 4096-byte stack buffer of a line
    const int THREAD_COUNT = 4;
    const int THREAD_LINES = 200;
    const int THREAD_PAYLOAD = 1500;

    // 40 bytes: printable text, three unprintable bytes, more text.
    const unsigned char DUMP_DATA[40] = {'H',  'e',  'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd', '!', 0x00,
                                         0x01, 0x7F, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l',
                                         'm',  'n',  'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x'};
}

#endif
