import { TitleBar, TitleDrag } from "../../frame/TitleBar";

/** The document for any path that is not one of the pages. */
export function NotFound() {
  return (
    <div className="brevalo-not-found">
      <TitleDrag />
      <TitleBar />
      <div className="brevalo-not-found-body">
        <h1>404</h1>
        <h2>This page could not be found.</h2>
      </div>
    </div>
  );
}
