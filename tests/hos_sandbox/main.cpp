// hos_sandbox: runs the stand-in hours-of-service service until interrupted.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/hos_sandbox/HosSandbox.h"
#include "tests/hos_sandbox/TestCertificates.h"

namespace {

// Printed on standard output for --help, and on standard error after any command-line error.
const char* const Usage =
    "Usage: hos_sandbox [options]\n"
    "  --port N             port on 127.0.0.1 (default: a free port)\n"
    "  --fixtures DIR       folder with accounts.txt, drivers/ and HOSServices.wsdl\n"
    "  --https              serve HTTPS; needs --cert and --key, or --make-certs\n"
    "  --cert FILE          server certificate (PEM)\n"
    "  --key FILE           server private key (PEM)\n"
    "  --make-certs DIR     make a CA and a certificate for 127.0.0.1 in DIR and serve HTTPS with them;\n"
    "                       clients trust DIR/sandbox-ca.pem\n"
    "  --namespace URI      service namespace (default "
    "http://hos.quarrow.example/Webservices/HOSServices)\n"
    "  --fail OP=MODE       make operation OP (or * for all) fail: http500, truncated, stall, none,\n"
    "                       drip (one byte a --drip-ms), inflate (gzip inflating to --inflate-mb MiB),\n"
    "                       empty-fault (a fault without text), control-chars (in each EventUpdateText),\n"
    "                       silent (the request is read and never answered), headers (the headers,\n"
    "                       then silence), cut (headers and half the answer, then the connection closes)\n"
    "  --drip-ms N          milliseconds between the bytes of a dripping answer (default 1000)\n"
    "  --inflate-mb N       MiB an inflating answer decodes to (default 512)\n"
    "  --endpoint URL       the service address the WSDL names, e.g. a plain http:// one\n"
    "  --redirect-wsdl URL  answer the WSDL request with a redirect to URL, e.g. a plain http:// one\n"
    "Prints the WSDL URL on its first line, then serves until interrupted.\n";

}  // namespace

// Exits 0 after help or a signal-ended run, 2 for a bad command line, and 1 when the sandbox
// cannot be configured or started.
int main(int argc, char** argv) {
    hos_sandbox::TSandboxOptions options;
#ifdef QD_FIXTURES_DIR
    // A build-time fixture folder becomes the default, which makes --fixtures optional in such
    // builds.
    options.FixtureDir = std::string(QD_FIXTURES_DIR) + "/sandbox";
#endif
    // Failures are only collected while parsing and applied once the sandbox exists.
    std::vector<std::pair<std::string, hos_sandbox::TFailure>> failures;
    std::string makeCerts;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Consumes the next argument by advancing i, so an option's value is never parsed as
            // an option itself; a trailing option without a value throws.
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            // std::stoi throws on non-numbers or overflow, which the catch below turns into exit
            // status 2.
            if (a == "--port")
                options.Port = std::stoi(value());
            else if (a == "--fixtures")
                options.FixtureDir = value();
            else if (a == "--https")
                options.Https = true;
            else if (a == "--cert")
                options.CertFile = value();
            else if (a == "--key")
                options.KeyFile = value();
            else if (a == "--make-certs")
                makeCerts = value();
            else if (a == "--namespace")
                options.Namespace = value();
            else if (a == "--drip-ms")
                options.DripIntervalMs = std::stoi(value());
            else if (a == "--inflate-mb")
                options.InflateMB = std::stoi(value());
            else if (a == "--endpoint")
                options.Endpoint = value();
            else if (a == "--redirect-wsdl")
                options.WSDLRedirect = value();
            else if (a == "--fail") {
                std::string spec = value();
                auto eq = spec.find('=');
                if (eq == std::string::npos) throw std::invalid_argument("--fail takes OP=MODE");
                std::string op = spec.substr(0, eq);
                // Splits at the first '=', so "Login=http500" gives op "Login" and mode "http500";
                // "*" is passed on as the empty operation name.
                failures.emplace_back(op == "*" ? "" : op, hos_sandbox::ParseFailure(spec.substr(eq + 1)));
            } else if (a == "--help" || a == "-h") {
                // Help returns at once, so any arguments after it are never looked at.
                std::cout << Usage;
                return 0;
            } else {
                throw std::invalid_argument("Unknown option " + a);
            }
        }
        // Runs after the whole loop, so --make-certs overrides --cert and --key and switches on
        // HTTPS wherever it appears; the name "sandbox" yields the sandbox-ca.pem that clients are
        // told to trust, and the certificates last 30 days.
        if (!makeCerts.empty()) {
            auto pki = hos_sandbox::MakeTestPki(makeCerts, "sandbox", 30);
            options.Https = true;
            options.CertFile = pki.CertFile;
            options.KeyFile = pki.KeyFile;
        }
        // Checked only after --make-certs has had its chance to fill both files.
        if (options.Https && (options.CertFile.empty() || options.KeyFile.empty()))
            throw std::invalid_argument("--https needs --cert and --key, or --make-certs");
        if (options.FixtureDir.empty()) throw std::invalid_argument("--fixtures is required");
    } catch (const std::exception& e) {
        std::cerr << "hos_sandbox: " << e.what() << "\n" << Usage;
        return 2;
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    hos_sandbox::THosSandbox sandbox(options);
    try {
        // Failures are installed before Start; a rejected failure or a failed start exits with 1.
        for (const auto& [op, failure] : failures) sandbox.SetFailure(op, failure);
        sandbox.Start();
    } catch (const std::exception& e) {
        std::cerr << "hos_sandbox: " << e.what() << "\n";
        return 1;
    }
    // std::endl flushes, so a parent reading the pipe gets the WSDL URL as soon as the sandbox
    // serves.
    std::cout << sandbox.WSDLURL() << std::endl;
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; the shutdown is the same for both.
    sigwait(&stop, &signal);
    sandbox.Stop();
    return 0;
}
