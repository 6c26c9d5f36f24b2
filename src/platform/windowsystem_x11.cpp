/*
 * Finds and closes top-level windows over a private libxcb connection that is opened on first use
 * and kept until destruction. findTopLevelWindow reads the window manager's client list, or walks
 * the window tree when there is none, and compares each window's title property with the wanted
 * title. requestClose sends WM_DELETE_WINDOW only to windows that list that protocol, and
 * subscribes to their structure events first. awaitClose then reads the connection's events until
 * the window is destroyed or unmapped, or the time runs out. Every query is a blocking round trip
 * to the server.
 */
#include "platform/windowsystem_x11.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace orvi {

namespace {
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;
} // namespace

// The connection is not made here; connected() makes it when a method first needs it.
X11WindowSystem::X11WindowSystem(QByteArray displayName) : m_displayName(std::move(displayName)) {}

X11WindowSystem::~X11WindowSystem() {
    if (m_conn) xcb_disconnect(m_conn);
}

// Tries to connect only once: after a failure every later call returns false straight away, and
// every public method then reports no window.
bool X11WindowSystem::connected() {
    if (m_tried) return m_conn != nullptr;
    m_tried = true;
    int screenNo = 0;
    xcb_connection_t* c =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screenNo);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c); // xcb hands out an error object that still has to be freed
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps through the screens to the default one that xcb_connect reported; screen 1, for
    // example, takes one step from the first.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    // The display named a screen that the server does not list.
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    m_conn = c;
    m_root = it.data->root;
    // An atom that cannot be interned stays 0, and property() answers empty for atom 0, so the
    // lookups built on it find nothing instead of failing.
    m_netClientList = atom("_NET_CLIENT_LIST");
    m_netWmName = atom("_NET_WM_NAME");
    m_utf8String = atom("UTF8_STRING");
    m_wmProtocols = atom("WM_PROTOCOLS");
    m_wmDeleteWindow = atom("WM_DELETE_WINDOW");
    return true;
}

// Interns with only_if_exists off, so the server creates the atom if needed; a failed reply gives
// XCB_ATOM_NONE.
quint32 X11WindowSystem::atom(const char* name) {
    const auto cookie = xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_conn, cookie, nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

// Returns the raw value bytes, or empty when the property is missing, the request fails or the
// atom is 0; actualType receives the type the server reported, or XCB_ATOM_NONE in those cases.
QByteArray X11WindowSystem::property(quint32 window, quint32 atomId, quint32 type, quint32* actualType) {
    if (actualType) *actualType = XCB_ATOM_NONE;
    if (!atomId) return QByteArray();
    xcb_generic_error_t* error = nullptr;
    // The length is counted in 32-bit units, so at most 256 KiB of the value are read; anything
    // longer is cut off.
    const auto cookie = xcb_get_property(m_conn, 0, window, atomId, type, 0, 1 << 16);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_conn, cookie, &error));
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE) return QByteArray();
    if (actualType) *actualType = reply->type;
    const int len = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), len);
}

// An error such as a window that no longer exists gives an empty list.
std::vector<quint32> X11WindowSystem::children(quint32 window) {
    std::vector<quint32> out;
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), &error));
    std::free(error);
    if (!reply) return out;
    const xcb_window_t* kids = xcb_query_tree_children(reply.get());
    out.assign(kids, kids + xcb_query_tree_children_length(reply.get()));
    return out;
}

// The windows the window manager lists as its clients; without a manager that keeps the list,
// the root's children and, for frames that carry no title, their children.
std::vector<quint32> X11WindowSystem::topLevelCandidates() {
    quint32 type = 0;
    const QByteArray list = property(m_root, m_netClientList, XCB_ATOM_WINDOW, &type);
    std::vector<quint32> out;
    // The list holds 32-bit window ids already in this machine's byte order: 12 bytes give three
    // windows, and a partial trailing id is dropped.
    if (type == XCB_ATOM_WINDOW && list.size() >= 4) {
        const int n = list.size() / 4;
        out.resize(static_cast<size_t>(n));
        std::memcpy(out.data(), list.constData(), static_cast<size_t>(n) * 4);
        return out;
    }
    // Goes only two levels deep, which reaches client windows that a window manager placed inside
    // a frame.
    for (quint32 w : children(m_root)) {
        out.push_back(w);
        for (quint32 inner : children(w))
            out.push_back(inner);
    }
    return out;
}

// _NET_WM_NAME of type UTF8_STRING decides on its own. Otherwise WM_NAME is compared as UTF-8 when
// it is typed so, and as Latin-1 bytes for any other type.
bool X11WindowSystem::titleIs(quint32 window, const QByteArray& utf8, const QByteArray& latin1) {
    quint32 type = 0;
    const QByteArray netName = property(window, m_netWmName, m_utf8String, &type);
    if (type == m_utf8String) return netName == utf8;
    const QByteArray name = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, &type);
    if (type == XCB_ATOM_NONE) return false;
    return name == (type == m_utf8String ? utf8 : latin1);
}

WindowId X11WindowSystem::findTopLevelWindow(const QString& title) {
    if (!connected()) return 0;
    const QByteArray utf8 = title.toUtf8();
    const QByteArray latin1 = title.toLatin1();
    // Returns the first match in candidate order, so with two windows of the same title the one
    // listed first wins.
    for (quint32 w : topLevelCandidates())
        if (titleIs(w, utf8, latin1)) return w;
    return 0;
}

bool X11WindowSystem::requestClose(WindowId window) {
    // Ids wider than 32 bits cannot be X window ids, so they are refused before the cast below.
    if (!window || !connected() || window > 0xffffffffu) return false;
    const auto w = static_cast<xcb_window_t>(window);
    // A window that does not take part in the delete protocol could only be killed with its whole
    // program, which is not what a close request means.
    const QByteArray protocols = property(w, m_wmProtocols, XCB_ATOM_ATOM);
    bool takesDelete = false;
    // Reads the WM_PROTOCOLS atoms four bytes at a time; a short tail is ignored.
    for (int i = 0; i + 4 <= protocols.size(); i += 4) {
        quint32 a = 0;
        std::memcpy(&a, protocols.constData() + i, 4);
        takesDelete = takesDelete || a == m_wmDeleteWindow;
    }
    if (!takesDelete) return false;
    // Discards events that came earlier, so awaitClose only sees what happens after this request.
    dropPendingEvents();
    // Hear of the window's end, so awaitClose can return the moment it goes.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Sets this connection's event mask on the window, which belongs to another client, to
    // structure events.
    xcb_change_window_attributes(m_conn, w, XCB_CW_EVENT_MASK, &mask);

    // A WM_PROTOCOLS client message in 32-bit format: the first word names WM_DELETE_WINDOW and
    // the second carries the timestamp CurrentTime.
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = m_wmProtocols;
    ev.data.data32[0] = m_wmDeleteWindow;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With no propagation and an empty event mask, the event goes to the client that created the
    // window.
    xcb_send_event(m_conn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // Requests stay in xcb's buffer until flushed, and nothing else here would send them.
    xcb_flush(m_conn);
    // False when the connection broke while sending.
    return xcb_connection_has_error(m_conn) == 0;
}

void X11WindowSystem::dropPendingEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn))
        std::free(e);
}

// Returns at once for a window that is already gone. A timeoutMs of 0 expires at once, so only
// events already queued are checked. A negative timeoutMs makes the deadline endless, and poll
// then waits with no limit.
void X11WindowSystem::awaitClose(WindowId window, int timeoutMs) {
    if (!window || !connected() || !isWindow(window)) return;
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = xcb_get_file_descriptor(m_conn);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            // The high bit only marks events that came through SendEvent; it is masked off so
            // those events match too.
            const uint8_t kind = e->response_type & 0x7f;
            bool gone = false;
            if (kind == XCB_DESTROY_NOTIFY)
                gone = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == window;
            else if (kind == XCB_UNMAP_NOTIFY)
                gone = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window == window;
            std::free(e);
            if (gone) return;
        }
        // Checked before each wait, so a broken connection or a spent deadline ends the loop even
        // if the queue was just drained.
        if (xcb_connection_has_error(m_conn) || deadline.hasExpired()) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            return; // timed out (or interrupted): the window stays as it is
    }
}

// An error reply (no such window) leaves the reply null, so the answer is false; a valid id costs
// one round trip.
bool X11WindowSystem::isWindow(WindowId window) {
    if (!window || !connected() || window > 0xffffffffu) return false;
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_get_window_attributes(m_conn, static_cast<xcb_window_t>(window));
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(m_conn, cookie, &error));
    std::free(error);
    return reply != nullptr;
}

std::unique_ptr<WindowSystem> createPlatformWindowSystem() {
    return std::make_unique<X11WindowSystem>();
}

} // namespace orvi
