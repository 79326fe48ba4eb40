import { startUp } from "./app";

const container = document.getElementById("app");
if (container) void startUp(container);
