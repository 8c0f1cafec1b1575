// The camera's parameter operations: PC parameters by path, the whole parameter tree, parameter files, and
// camera parameters asked over the control protocol.
#include "EthernetCameraImpl.h"
#include "FakeCamera.h"
#include "LogCapture.h"
#include "QuickPeers.h"
#include "UDPConnectionFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace opix;

namespace {
const char* const kTimeoutPath = "<ROOT><PC><PARAMETER name='protocol timeout'>";

// Binary mode keeps line ends as they are in the file, since the tests compare them exactly. A
// file that can't be opened gives an empty text.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The process id keeps test programs running at the same time from writing to each other's file.
std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "/" + name + "-" + std::to_string(getpid()) + ".xml";
}

// The temporary stream is destroyed at the end of the statement, so the text is on file before the
// next step loads it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Drops the status, so use it only for names known to exist. The text is copied into the returned
// string before the handle goes away.
std::string pcValue(EthernetCameraImpl& camera, const char* name)
{
    StringH value;
    camera.getParameterValue("<PC>", name, value);
    return value.c_str();
}
} // namespace

TEST(CameraParameters, PcParametersByPath)
{
    LogCapture log;
    UDPConnectionFactory factory;
    EthernetCameraImpl camera("cam", &factory);
    // Status 7 means the section was found but not the parameter, 2 that the path leads to neither
    // section. The ROOT element may be left out here, unlike in the structure queries.
    struct Case {
        const char* legend;
        const char* path;
        const char* name;
        int status;
        const char* value;
    } cases[] = {
        {"with ROOT", "<ROOT><PC>", "protocol timeout", 0, "15000"},
        {"without ROOT", "<PC>", "ip", 0, "192.168.0.1"},
        {"unknown parameter", "<PC>", "speed", 7, ""},
        {"neither CAMERA nor PC", "<ROOT><OTHER>", "ip", 2, ""},
    };
    for (const Case& row : cases) {
        StringH value;
        EXPECT_EQ(row.status, camera.getParameterValue(row.path, row.name, value)) << row.legend;
        EXPECT_STREQ(row.value, value.c_str()) << row.legend;
    }
    bool flag1 = false, flag2 = false;
    // Status 0 does not prove that a value was taken, so each setting is read back: "none" holds
    // no number and leaves 5004 in place, while " 6001 extra" starts with one after the blank and
    // is stored as the whole text.
    EXPECT_EQ(0, camera.setParameterValue("<PC>", "port", "none", flag1, flag2));
    EXPECT_EQ("5004", pcValue(camera, "port"));
    EXPECT_EQ(0, camera.setParameterValue("<PC>", "port", " 6001 extra", flag1, flag2));
    EXPECT_EQ(" 6001 extra", pcValue(camera, "port"));
    EXPECT_EQ(0, camera.setParameterValue("<PC>", "protocol timeout", "-5", flag1, flag2));
    EXPECT_EQ("15000", pcValue(camera, "protocol timeout")) << "a time-out below 1 ms is refused";
    EXPECT_EQ(2, camera.setParameterValue("<X>", "port", "1", flag1, flag2));
    StringH camerapart;
    // Camera parameters live in the camera itself, so without a connection both directions end
    // with status 1 instead of a path error.
    EXPECT_EQ(1, camera.getParameterValue("<ROOT><CAMERA><A>", "gain", camerapart));
    EXPECT_EQ(1, camera.setParameterValue("<CAMERA>", "gain", "2", flag1, flag2));
}

TEST(CameraParameters, StructureQueriesClassifyTheirPath)
{
    LogCapture log;
    UDPConnectionFactory factory;
    EthernetCameraImpl camera("cam", &factory);
    StringH tree;
    // An empty path asks for the whole tree. While disconnected that is the PC section alone
    // inside ROOT, and the call still succeeds.
    ASSERT_EQ(0, camera.getParameterStructure("", tree));
    const std::string pc = "<PC>\n<PARAMETER name='ip' >192.168.0.1</PARAMETER>\n<PARAMETER name='port' >5004"
                           "</PARAMETER>\n<PARAMETER name='protocol timeout' >15000</PARAMETER>\n</PC>";
    EXPECT_EQ("<ROOT valuetype='CameraObject'>\n" + pc + "\n</ROOT>", std::string(tree.c_str()));
    StringH pcOnly;
    EXPECT_EQ(0, camera.getParameterStructure("<ROOT><PC>", pcOnly));
    EXPECT_EQ(pc, std::string(pcOnly.c_str()));
    StringH port;
    // Blanks between path elements are skipped, and a path that ends at a parameter returns that
    // one element without its section.
    EXPECT_EQ(0, camera.getParameterStructure("<ROOT> <PC><PARAMETER name='port'>", port));
    EXPECT_STREQ("<PARAMETER name='port' >5004</PARAMETER>", port.c_str());

    StringH blanks, unknown, notRoot, cameraPart;
    // A path of blanks is not an empty path: it is refused as unparsable instead of returning the
    // whole tree.
    EXPECT_EQ(2, camera.getParameterStructure("   ", blanks));
    EXPECT_TRUE(log.contains("Path parsing failed. Path:    "));
    EXPECT_EQ(2, camera.getParameterStructure("<ROOT><FOO>", unknown));
    EXPECT_TRUE(log.contains("Path parsing failed at element: <FOO>"));
    // Structure queries need ROOT as the first element, so the short form that getParameterValue
    // takes is refused, and the log names the element where parsing stopped.
    EXPECT_EQ(2, camera.getParameterStructure("<PC>", notRoot));
    EXPECT_TRUE(log.contains("Path parsing failed at element: <PC>"));
    EXPECT_EQ(1, camera.getParameterStructure("<ROOT><CAMERA>", cameraPart));
    EXPECT_EQ(0u, cameraPart.length());
}

TEST(CameraParameters, FileSavedWhileDisconnectedHoldsNoCameraPart)
{
    UDPConnectionFactory factory;
    EthernetCameraImpl camera("cam", &factory);
    const std::string path = tempPath("saved");
    ASSERT_EQ(0, camera.fileSaveParameter(path.c_str()));
    const std::string text = readFile(path);
    EXPECT_EQ(0u, text.find("<ROOT valuetype='CameraObject'>\n<PC>\n"));
    // Finding the end of PC directly followed by the end of ROOT proves that no camera part was
    // written between them.
    EXPECT_NE(std::string::npos, text.find(">15000</PARAMETER>\n</PC>\n</ROOT>\n"));
    // The saved file can't simply be loaded back: saving without a camera succeeds, loading the
    // same file gives 5. Status 6 is for files that can't be opened, for reading as well as for
    // writing.
    EXPECT_EQ(5, camera.fileLoadParameter(path.c_str()));
    EXPECT_EQ(6, camera.fileLoadParameter((path + ".missing").c_str()));
    EXPECT_EQ(6, camera.fileSaveParameter("/nonexistent-folder/params.xml"));
    std::remove(path.c_str());
}

TEST(CameraParameters, ConnectedCameraLoadsAndSavesItsOwnPart)
{
    LogCapture log;
    FakeCamera fake;
    UDPConnectionFactory factory;
    QuickCamera camera("cam", &factory);
    // The handshake port, address and time-out all have to be set before connect; the address is
    // fixed from then on, as the ip check below shows.
    camera.setRequestControlPort(fake.handshakePort());
    camera.setComParameters("127.0.0.1", 5004, -1, 0);
    camera.setProtocolTimeout(2000);
    ASSERT_EQ(0, camera.connect());

    bool flag1 = false, flag2 = false;
    EXPECT_EQ(0, camera.setParameterValue("<PC>", "ip", "10.0.0.9", flag1, flag2));
    EXPECT_EQ("127.0.0.1", pcValue(camera, "ip")) << "the address stays while connected";

    // The reply holds a status word and two flag words. Words 0, 0, 2 mean success, flag1 false
    // and flag2 true, as any value other than zero sets a flag.
    fake.setReply(0x10003, FakeCamera::Reply{0x2000A, FakeCamera::words({0, 0, 2})});
    EXPECT_EQ(0, camera.setParameterValue("<ROOT><CAMERA><EXPOSURE>", "time", "50", flag1, flag2));
    EXPECT_FALSE(flag1);
    EXPECT_TRUE(flag2);
    // The literal is split because \0 followed by 50 would be read as the single octal escape
    // \050. The explicit length is needed since the text holds zeros: 18 + 1 + 4 + 1 + 2 + 1 = 27
    // bytes.
    EXPECT_EQ(std::string("<CAMERA><EXPOSURE>\0time\0" "50\0", 27), fake.requests().back().body);

    fake.setReply(0x10005, FakeCamera::Reply{0x20005, FakeCamera::words({0}) + "50"});
    StringH exposure;
    EXPECT_EQ(0, camera.getParameterValue("<ROOT> <CAMERA><EXPOSURE>", "time", exposure));
    EXPECT_STREQ("50", exposure.c_str());
    // ROOT and the blank after it are removed before the path goes to the camera; path and name
    // each end with a zero.
    EXPECT_EQ(std::string("<CAMERA><EXPOSURE>\0time\0", 24), fake.requests().back().body);

    fake.setReply(0x10004, FakeCamera::Reply{0x20004, FakeCamera::words({0}) + "<CAMERA><A>1</A></CAMERA>"});
    const std::string path = tempPath("connected");
    ASSERT_EQ(0, camera.fileSaveParameter(path.c_str()));
    const std::string saved = readFile(path);
    // The camera's text goes into the file as it came, right after the PC section, with no line
    // break added before the end of ROOT.
    EXPECT_NE(std::string::npos, saved.find("</PC>\n<CAMERA><A>1</A></CAMERA></ROOT>\n"));
    EXPECT_EQ("", fake.requests().back().body) << "the whole tree is asked for with an empty body";

    fake.setReply(0x10002, FakeCamera::Reply{0x2000A, FakeCamera::words({0, 0, 0})});
    std::string crlf = saved;
    // The search goes on at at + 2, behind the inserted pair; from at + 1 it would find the same
    // line feed again and never end.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.replace(at, 1, "\r\n");
    writeFile(path, crlf);
    EXPECT_EQ(0, camera.fileLoadParameter(path.c_str()));
    // Only the camera part is sent, without the Windows line ends and with a closing zero: 25
    // characters and one more byte.
    EXPECT_EQ(std::string("<CAMERA><A>1</A></CAMERA>\0", 26), fake.requests().back().body);
    EXPECT_FALSE(log.contains("No pc parameters in file."));

    // A file without a PC section still loads; the gap is only logged. The camera part is rebuilt
    // on the way: double quotes become single ones, and the blanks and line breaks around elements
    // and values disappear.
    writeFile(path, "<ROOT>\n<CAMERA b=\"2\">\n <A> 1 </A>\n</CAMERA>\n</ROOT>\n");
    EXPECT_EQ(0, camera.fileLoadParameter(path.c_str()));
    EXPECT_EQ(std::string("<CAMERA b='2'><A>1</A></CAMERA>\0", 32), fake.requests().back().body);
    EXPECT_TRUE(log.contains("No pc parameters in file.", 0));

    // A status word of 1 from the camera turns the load into status 5, although the file itself is
    // the one that was accepted just before.
    fake.setReply(0x10002, FakeCamera::Reply{0x2000A, FakeCamera::words({1, 0, 0})});
    EXPECT_EQ(5, camera.fileLoadParameter(path.c_str()));
    EXPECT_TRUE(log.contains("Couldn't set camera parameters.", 2));
    std::remove(path.c_str());
}
