// The PEM armour reader and the recognition of file formats, on small texts around OpenSSH's own
// test key (tests/data/openssh).
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "KeyImport/ImportMessages.h"

namespace quorvane {
namespace {

using testing::importError;

const std::string& opensshKey() {
  static const std::string text = testing::readFile(testing::testDataPath("openssh/ed25519_1"));
  return text;
}

struct ArmourCase {
  const char* name;
  std::string text;
  std::optional<KeyImportError> error;  // nothing: one block labelled "X" with body "abc"
};

std::ostream& operator<<(std::ostream& out, const ArmourCase& c) { return out << c.name; }

const ArmourCase kArmourCases[] = {
    {"TextAroundTheBlock", "before\n\n-----BEGIN X-----\nYWJj\n-----END X-----\nafter\n", {}},
    {"CRLFAndIndentation", "-----BEGIN X-----\r\n  YW\r\n\tJj \r\n-----END X-----\r\n", {}},
    {"HeadersThenBlankLine", "-----BEGIN X-----\nA: 1\nB:2\n\nYWJj\n-----END X-----", {}},
    {"NoEndLine", "-----BEGIN X-----\nYWJj\n", KeyImportError::malformed()},
    {"EndLineOfAnotherLabel", "-----BEGIN X-----\nYWJj\n-----END Y-----\n-----END X-----",
     KeyImportError::malformed()},
    {"ArmourLineAmongHeaders", "-----BEGIN X-----\nA: 1\n-----\nYWJj\n-----END X-----",
     KeyImportError::malformed()},
    {"EmptyBody", "-----BEGIN X-----\n-----END X-----", KeyImportError::malformed()},
    {"BadBase64", "-----BEGIN X-----\nYW*j\n-----END X-----", KeyImportError::malformed()},
    {"SpaceInsideBase64", "-----BEGIN X-----\nYW Jj\n-----END X-----", KeyImportError::malformed()},
};

class PEMArmour : public ::testing::TestWithParam<ArmourCase> {};

TEST_P(PEMArmour, ReadsOrRefuses) {
  if (GetParam().error) {
    try {
      KeyImporter::pemBlocks(GetParam().text);
      ADD_FAILURE() << "no error";
    } catch (const KeyImportError& error) {
      EXPECT_EQ(error, *GetParam().error);
    }
    return;
  }
  const std::vector<PEMBlock> blocks = KeyImporter::pemBlocks(GetParam().text);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].label, "X");
  EXPECT_EQ(textOf(blocks[0].body.view()), "abc");
}

INSTANTIATE_TEST_SUITE_P(Texts, PEMArmour, ::testing::ValuesIn(kArmourCases),
                         testing::caseName<ArmourCase>);

TEST(PEMArmour, KeepsHeadersTrimmedAndBlocksInOrder) {
  const auto blocks = KeyImporter::pemBlocks(
      "-----BEGIN -----\n"  // too short to be a BEGIN line
      "-----BEGIN A B-----\nProc-Type :  4,ENCRYPTED \nDEK-Info: x\nDEK-Info: y\nYWJj\n"
      "-----END A B-----\n-----BEGIN C-----\nZGVm\n-----END C-----\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].label, "A B");
  EXPECT_EQ(blocks[0].headers,
            (std::map<std::string, std::string>{{"Proc-Type", "4,ENCRYPTED"}, {"DEK-Info", "y"}}));
  EXPECT_EQ(textOf(blocks[1].body.view()), "def");
}

struct DetectionCase {
  const char* name;
  std::string text;
  KeyImportError expected;
};

std::ostream& operator<<(std::ostream& out, const DetectionCase& c) { return out << c.name; }

const std::string kAnyBody = "\nYWJj\n";

const DetectionCase kDetectionCases[] = {
    {"PuTTY", "\n  PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n",
     KeyImportError::unsupportedFormat("PuTTY")},
    {"SSH2PublicKey", "---- BEGIN SSH2 PUBLIC KEY ----\nAAAA\n---- END SSH2 PUBLIC KEY ----\n",
     KeyImportError::publicKeyOnly()},
    {"SSHCOMPrivateKey", "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nAAAA\n",
     KeyImportError::unsupportedFormat("SSH.COM")},
    {"OpenSSHPublicKeyLine", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA me@host\n",
     KeyImportError::publicKeyOnly()},
    {"SecurityKeyLine", "sk-ecdsa-sha2-nistp256@openssh.com AAAA", KeyImportError::publicKeyOnly()},
    {"ECDSALine", "ecdsa-sha2-nistp256\tAAAA", KeyImportError::publicKeyOnly()},
    {"TypeWordAlone", "ssh-ed25519", KeyImportError::unsupportedFormat("unknown")},
    {"RandomWords", "correct horse battery staple", KeyImportError::unsupportedFormat("unknown")},
    {"Empty", " \n\t\n", KeyImportError::unsupportedFormat("unknown")},
    {"Certificate", "-----BEGIN CERTIFICATE-----" + kAnyBody + "-----END CERTIFICATE-----",
     KeyImportError::unsupportedFormat("CERTIFICATE")},
    {"PublicKeyBlock", "-----BEGIN PUBLIC KEY-----" + kAnyBody + "-----END PUBLIC KEY-----",
     KeyImportError::publicKeyOnly()},
    {"DSAKey", "-----BEGIN DSA PRIVATE KEY-----" + kAnyBody + "-----END DSA PRIVATE KEY-----",
     KeyImportError::unsupportedKeyType("ssh-dss")},
    {"MisspeltOpenSSHLabel",
     "-----BEGIN OPENSSH  PRIVATE KEY-----" + kAnyBody + "-----END OPENSSH  PRIVATE KEY-----",
     KeyImportError::unsupportedFormat("OPENSSH  PRIVATE KEY")},
    {"TwoOpenSSHKeys", opensshKey() + opensshKey(), KeyImportError::multipleKeys()},
    {"KeyAndBrokenBlock", opensshKey() + "-----BEGIN X-----\nYWJj\n", KeyImportError::malformed()},
    {"NotUTF8", "\xff\xfe-----BEGIN", KeyImportError::malformed()},
    {"OverTheSizeLimit", opensshKey() + std::string(1048577 - opensshKey().size(), '\n'),
     KeyImportError::malformed()},
};

class FormatDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(FormatDetection, GivesTheError) {
  EXPECT_EQ(importError(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, FormatDetection, ::testing::ValuesIn(kDetectionCases),
                         testing::caseName<DetectionCase>);

TEST(FormatDetection, AcceptsAKeyAmongOtherTextUpToTheSizeLimit) {
  const std::string inText = "\n\nmy key:\n" + opensshKey() + "-----BEGIN CERTIFICATE-----" +
                             kAnyBody + "-----END CERTIFICATE-----\ntrailing words\n";
  EXPECT_EQ(KeyImporter::parse(inText, {}).comment, "ED25519 test key #1");
  const std::string atLimit = opensshKey() + std::string(1048576 - opensshKey().size(), ' ');
  EXPECT_EQ(KeyImporter::parse(atLimit, {}).comment, "ED25519 test key #1");
}

// The sentences of the import screen fill their payloads in.
TEST(ImportMessages, FillInThePayload) {
  EXPECT_EQ(importErrorMessage(KeyImportError::rsaKeyTooSmall(1024)),
            "This RSA key has only 1024 bits. Quorvane imports RSA keys from 2048 bits.");
  EXPECT_EQ(importErrorMessage(KeyImportError::unsupportedCipher("chacha20-poly1305@openssh.com")),
            "This key is encrypted with chacha20-poly1305@openssh.com, which Quorvane can't read. "
            "Re-encrypt it with ssh-keygen -p, then try again.");
  EXPECT_EQ(importErrorMessage(KeyImportError::unsupportedFormat("PuTTY")),
            "Unsupported key format (PuTTY).");
  EXPECT_EQ(importErrorMessage(KeyImportError::inconsistentKey()),
            importErrorMessage(KeyImportError::malformed()));
}

}  // namespace
}  // namespace quorvane
