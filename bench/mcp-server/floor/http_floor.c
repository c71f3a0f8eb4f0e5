/* The floor for TessikMCP's HTTP API: the least a server on this machine can do per request
 * in the same shape (a new connection per request, one reply, then close). One epoll loop
 * per thread, each accepting on its own SO_REUSEPORT socket; every complete request gets a
 * fixed 200 reply. Usage: http_floor <port> <threads>. Runs until killed. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kMaxRequest = 65536, kMaxEvents = 64 };

static const char kReply[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";

static int port;

struct Request {
    int fd;
    size_t size;
    char bytes[kMaxRequest];
};

/* Whether the bytes hold the whole request: the headers, then Content-Length bytes. */
static int complete(const struct Request* request) {
    const char* end = memmem(request->bytes, request->size, "\r\n\r\n", 4);
    if (end == NULL) return 0;
    size_t head = (size_t)(end - request->bytes) + 4;
    const char* length = memmem(request->bytes, head, "Content-Length:", 15);
    size_t body = length != NULL ? strtoul(length + 15, NULL, 10) : 0;
    return request->size >= head + body;
}

static void finish(int epoll, struct Request* request, int watched) {
    if (watched) epoll_ctl(epoll, EPOLL_CTL_DEL, request->fd, NULL);
    close(request->fd);
    free(request);
}

/* Reads what has come and answers a whole request; 0 while more must come. */
static int serveRequest(int epoll, struct Request* request, int watched) {
    for (;;) {
        ssize_t n = read(request->fd, request->bytes + request->size, kMaxRequest - request->size);
        if (n < 0 && errno == EAGAIN) return 0;
        if (n <= 0) {
            finish(epoll, request, watched);
            return 1;
        }
        request->size += (size_t)n;
        if (complete(request) || request->size == kMaxRequest) break;
    }
    ssize_t written = write(request->fd, kReply, sizeof kReply - 1);
    (void)written;
    shutdown(request->fd, SHUT_WR);
    finish(epoll, request, watched);
    return 1;
}

static void* serve(void* unused) {
    (void)unused;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 4096) != 0) {
        perror("http_floor: bind");
        exit(1);
    }
    int epoll = epoll_create1(0);
    struct epoll_event event = {.events = EPOLLIN, .data.ptr = NULL};
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
    struct epoll_event events[kMaxEvents];
    for (;;) {
        int ready = epoll_wait(epoll, events, kMaxEvents, -1);
        for (int i = 0; i < ready; ++i) {
            struct Request* request = events[i].data.ptr;
            if (request == NULL) {
                int fd;
                while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
                    struct Request* accepted = malloc(sizeof *accepted);
                    accepted->fd = fd;
                    accepted->size = 0;
                    /* The request has often come with the connection: answered without a wait. */
                    if (serveRequest(epoll, accepted, 0)) continue;
                    struct epoll_event readable = {.events = EPOLLIN, .data.ptr = accepted};
                    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &readable);
                }
                continue;
            }
            serveRequest(epoll, request, 1);
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: http_floor <port> <threads>\n");
        return 2;
    }
    port = atoi(argv[1]);
    int threads = atoi(argv[2]);
    pthread_t thread;
    for (int i = 1; i < threads; ++i) pthread_create(&thread, NULL, serve, NULL);
    serve(NULL);
    return 0;
}
