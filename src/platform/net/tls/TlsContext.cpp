#include "platform/net/tls/TlsContext.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace horalux::platform {
namespace {

// CA bundles run to a few hundred KB; anything larger is no file of ours.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * infos) const {
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    }
};

// A file given for TLS, read whole by us rather than by the library: a FIFO or a device would
// block its open or never end, so only a regular file of a bounded size is read. `privateKey`:
// the key is our identity to the server, and anyone else who can read it can be us, so it is
// refused before anything else is tried with it.
bool readWhole(const std::string& file, bool privateKey, std::string& content, std::string& cause) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        cause = file + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int statError = errno;
    auto fail = [&](std::string why) {
        ::close(fd);
        cause = file + ": " + std::move(why);
        return false;
    };
    if (!known) {
        return fail(std::strerror(statError));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    if (privateKey && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        return fail(
            "the private key is readable by others than its owner; make it readable by its "
            "owner alone (chmod 600)");
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
        return fail(tooLarge);
    }
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > kMaxFileBytes) {  // grew while being read
            return fail(tooLarge);
        }
    }
    ::close(fd);
    return true;
}

std::unique_ptr<BIO, BioFree> memoryOf(const std::string& content) {
    return std::unique_ptr<BIO, BioFree>(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
}

// What is wrong with a file's content, from the library's latest error.
std::string contentProblem(const std::string& file, const std::string& expected,
                           const std::string& otherwise = "unreadable") {
    return file + ": not " + expected + " (" + libraryError(otherwise) + ")";
}

bool loadAuthorities(SSL_CTX* context, const std::string& file, std::string& cause) {
    std::string content;
    if (!readWhole(file, false, content, cause)) {
        return false;
    }
    const auto bio = memoryOf(content);
    const std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int taken = 0;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) {
            ++taken;
        }
        if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) {
            ++taken;
        }
    }
    if (taken == 0) {
        cause = contentProblem(file, "a file of certificates (PEM)", "no certificate found");
        return false;
    }
    ERR_clear_error();
    return true;
}

bool useCertificateChain(SSL_CTX* context, const std::string& file, std::string& cause) {
    std::string content;
    if (!readWhole(file, false, content, cause)) {
        return false;
    }
    const auto bio = memoryOf(content);
    std::unique_ptr<X509, CertFree> cert(
        PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr));
    if (!cert || SSL_CTX_use_certificate(context, cert.get()) != 1) {
        cause = contentProblem(file, "a certificate (PEM)");
        return false;
    }
    // The rest of the file is the chain up to the authority the server knows.
    while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        if (SSL_CTX_add0_chain_cert(context, next) != 1) {
            X509_free(next);
            cause = contentProblem(file, "a certificate chain (PEM)");
            return false;
        }
    }
    ERR_clear_error();  // the end of the file reads as a missing start line
    return true;
}

// Asked for a pass phrase: the key is encrypted. Nothing is asked of anyone (the library would
// otherwise prompt on the terminal, or fail obscurely without one).
int refusePassPhrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// The key of `keyFile`, or empty with the cause. An encrypted key is refused at once.
std::unique_ptr<EVP_PKEY, KeyFree> readPrivateKey(const std::string& keyFile, std::string& cause) {
    std::string content;
    if (!readWhole(keyFile, true, content, cause)) {
        return nullptr;
    }
    const bool encryptedPem =
        content.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
        content.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
    bool asked = false;
    const auto bio = memoryOf(content);
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassPhrase, &asked));
    if (encryptedPem || asked) {
        ERR_clear_error();
        cause = keyFile + " is encrypted; give an unencrypted key, readable only by its owner";
        return nullptr;
    }
    if (!key) {
        cause = contentProblem(keyFile, "a private key (PEM)");
    }
    return key;
}

}  // namespace

std::string libraryError(const std::string& otherwise) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return otherwise;
    }
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : otherwise;
}

SslContext makeClientContext(const TlsSettings& settings, std::string& cause) {
    ERR_clear_error();
    SslContext context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        cause = libraryError("the TLS library could not be set up");
        return nullptr;
    }
    if (settings.caFile.empty()) {
        if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
            cause = "the system's trusted authorities: " + libraryError("cannot be read");
            return nullptr;
        }
    } else if (!loadAuthorities(context.get(), settings.caFile, cause)) {
        return nullptr;
    }
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        cause = settings.certFile.empty() ? "a private key needs its certificate"
                                          : "a certificate needs its private key";
        return nullptr;
    }
    if (settings.certFile.empty()) {
        return context;
    }
    // The key first: an exposed or encrypted key is refused before anything else is tried.
    const auto key = readPrivateKey(settings.keyFile, cause);
    if (!key || !useCertificateChain(context.get(), settings.certFile, cause)) {
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        cause = settings.keyFile + ": not the private key of " + settings.certFile;
        return nullptr;
    }
    return context;
}

}  // namespace horalux::platform
